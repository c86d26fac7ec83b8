/*
 * Turns a key option on the command line into the key's text. An option loop asks IsKeyOption,
 * then TakeKeyOption records in a KeyOption where the key comes from, and ReadKeyText later
 * fetches it from there, from standard input or from a file. Only a key written on the command
 * line is held in between, and its argument is overwritten at once. Failures come back as text in
 * `problem` or as the returned string.
 */
#include "common/portnames/KeyInput.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/portnames/KeyLine.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/TrustedFile.h"

namespace kavro::ports {
namespace {

constexpr std::string_view kKey = "--scbk";
constexpr std::string_view kKeyFile = "--scbk-file";

// The value of `name` written as name=VALUE, or nullopt when `arg` is not that.
std::optional<std::string_view> JoinedValue(std::string_view arg, std::string_view name) {
  // The character after the name must be '=', which keeps --scbk-file=F from matching --scbk:
  // there it is '-'. An empty value, as in --scbk=, gives an empty view and not nullopt.
  if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=') {
    return std::nullopt;
  }
  return arg.substr(name.size() + 1);
}

}  // namespace

// `problem` must be empty on entry, because the result is judged by it at the end.
std::optional<secret::Text> ReadKeyLine(int fd, std::string& problem) {
  secret::Text line;
  // Room for the longest line taken, so that it never moves as it grows.
  line.Reserve(kMaxKeyText + 1);
  for (;;) {
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("cannot read the key from standard input: ") + std::strerror(errno);
      break;
    }
    // End of input closes a line just as a newline does, so a key without a final newline is
    // taken. Only end of input with nothing read is a problem; a bare newline gives an empty text.
    if (n == 0 || c == '\n') {
      if (n == 0 && line.empty()) problem = "no key on standard input";
      break;
    }
    line.Append(c);
    // Checked after the append, so the text can reach 257 characters before it is refused, which
    // is why one more than the limit is reserved.
    if (line.size() > kMaxKeyText) {
      problem = "the line on standard input is too long for a key";
      break;
    }
  }
  if (!problem.empty()) return std::nullopt;
  return line;
}

Arguments ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

bool IsKeyOption(std::string_view arg) {
  return arg == kKey || arg == kKeyFile || JoinedValue(arg, kKey) || JoinedValue(arg, kKeyFile);
}

std::string TakeKeyOption(Arguments args, std::size_t& at, KeyOption& option) {
  const std::string_view arg = args[at];
  const bool file = arg == kKeyFile || JoinedValue(arg, kKeyFile);
  const std::string_view name = file ? kKeyFile : kKey;
  char* value = nullptr;  // in place, where a key is overwritten
  if (JoinedValue(arg, name)) {
    value = args[at] + name.size() + 1;
  } else if (at + 1 < args.size()) {
    // The value is the next argument, whatever it looks like, and `at` moves onto it so the
    // caller's loop does not read it as an option.
    value = args[++at];
  } else {
    return file ? "--scbk-file needs the key file." : "--scbk needs the key (or - to read it).";
  }
  const std::string_view text = value;
  const KeyOption::From from = file          ? KeyOption::From::File
                               : text == "-" ? KeyOption::From::StandardInput
                                             : KeyOption::From::CommandLine;
  secret::Text key;
  if (from == KeyOption::From::CommandLine) {
    // The copy must come before the fill, since `text` looks at the same characters. Both come
    // before the check for a second key option, so a refused key is overwritten too.
    key = secret::Text(text);
    std::fill_n(value, text.size(), 'x');
  }
  if (option.from != KeyOption::From::None) return "give the key once: --scbk or --scbk-file.";
  if (file && text.empty()) return "--scbk-file needs the key file.";
  option.from = from;
  option.key = std::move(key);
  if (file) option.file = text;
  return {};
}

std::string KeyOnCommandLineWarning() {
  return "warning: the key given with --scbk HEX was visible to every user in the process "
         "list; give it with --scbk - (standard input) or --scbk-file FILE instead";
}

std::optional<secret::Text> ReadKeyText(KeyOption option, int input, const std::string& prompt,
                                        std::string& problem) {
  switch (option.from) {
    // `problem` stays as it was, which lets a caller tell no key given from a key that could not
    // be had.
    case KeyOption::From::None:
      return std::nullopt;
    case KeyOption::From::CommandLine:
      return std::move(option.key);
    case KeyOption::From::StandardInput:
      return isatty(input) ? ReadKeyLineUnseen(input, prompt, problem)
                           : ReadKeyLine(input, problem);
    case KeyOption::From::File:
      break;
  }
  TrustedFile file = ReadTrustedFile(option.file, PathKind::SecretFile, kMaxKeyText);
  if (file.state == TrustedFile::State::Missing) {
    problem = "the key file " + option.file + " does not exist";
  } else if (file.state == TrustedFile::State::Refused) {
    problem = "the key file is refused, and not used: " + file.problem +
              " (a key file must be yours, in a folder of your own, and readable by you "
              "alone: " +
              MakePrivateCommand(option.file) + ")";
  } else {
    return std::move(file.bytes);
  }
  return std::nullopt;
}

}  // namespace kavro::ports
