#include <iostream>

#include "ports/PortsCommand.h"

int main(int argc, char** argv) {
  using namespace kavro::ports;
  return RunPortsCommand(std::vector<std::string>(argv + 1, argv + argc),
                         CommandSetting::FromEnvironment(), std::cout, std::cerr);
}
