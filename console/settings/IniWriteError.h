// The error a refused write to the settings file raises; its text is the
// framework's own, with the file's full name.
#pragma once

#include <stdexcept>
#include <string>

namespace settings {

class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& fileName)
      : std::runtime_error("Unable to write to " + fileName), fileName_(fileName) {}

  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
};

}  // namespace settings
