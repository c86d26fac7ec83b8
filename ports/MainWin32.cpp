// kavro2k-ports.exe: the arguments taken as Windows gives them (wide, whatever the code
// page) and held as UTF-8, as every path of the port names is; what it prints is UTF-8, and
// the console is told so.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/portnames/KeyInput.h"
#include "common/win32/WideText.h"
#include "ports/PortsCommand.h"

int wmain(int argc, wchar_t** wideArgv) {
  using namespace kavro::ports;
  SetConsoleOutputCP(CP_UTF8);
  // Held until the command ends: the arguments point into them (a key given on the command
  // line is overwritten there).
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(kavro::win32::Utf8(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int code = RunPortsCommand(ProgramArguments(argc, argv.data()),
                                   CommandSetting::FromEnvironment(), std::cout, std::cerr);
  for (std::string& argument : arguments) SecureZeroMemory(argument.data(), argument.size());
  return code;
}
