#include <iostream>

#include "common/portnames/KeyInput.h"
#include "ports/PortsCommand.h"

int main(int argc, char** argv) {
  using namespace kavro::ports;
  const std::vector<std::string> args(argv + 1, argv + argc);
  HideKeyArguments(argc, argv);
  return RunPortsCommand(args, CommandSetting::FromEnvironment(), std::cout, std::cerr);
}
