/*
 * Answers --help or --version on standard output with exit status 0, and returns nothing for any
 * other command line.
 */
#include "console/InformationOptions.h"

#include <cstdio>
#include <cstring>

std::optional<int> AnswerInformationOption(int argc, char** argv) {
  // Only a lone option counts: with a second argument beside it, even --help is left to Qt.
  if (argc != 2) return std::nullopt;
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("kavro-console %s\n", KAVRO_VERSION);
    return 0;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(
        "usage: kavro-console [--help | --version]\n"
        "\n"
        "Operator console for Kavro access-control terminals: one window, with its\n"
        "settings in sistema.ini in the working folder. Qt's standard options are\n"
        "passed to Qt.\n"
        "\n"
        "  --help     print this help and exit\n"
        "  --version  print the version and exit\n",
        stdout);
    return 0;
  }
  return std::nullopt;
}
