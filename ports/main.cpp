#include <iostream>

#include "common/portnames/KeyInput.h"
#include "ports/PortsCommand.h"

int main(int argc, char** argv) {
  using namespace kavro::ports;
  return RunPortsCommand(ProgramArguments(argc, argv), CommandSetting::FromEnvironment(), std::cout,
                         std::cerr);
}
