// A program's arguments as main receives them, made from strings: option parsing reads
// them in place and may overwrite them (a key given on the command line), as it does argv.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/portnames/KeyInput.h"

class ProgramArguments {
 public:
  explicit ProgramArguments(std::vector<std::string> args) : strings_(std::move(args)) {
    for (std::string& arg : strings_) pointers_.push_back(arg.data());
  }
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  operator kavro::ports::Arguments() const { return pointers_; }
  // The argument as it stands now.
  const std::string& operator[](std::size_t at) const { return strings_[at]; }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};
