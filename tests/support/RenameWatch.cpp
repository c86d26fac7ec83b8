#include "tests/support/RenameWatch.h"

#include <stdio.h>

#include <fstream>
#include <iterator>

#include "common/files/RenameSeam.h"

namespace kavro::test {
namespace {

RenameWatch* current = nullptr;

std::optional<std::string> Content(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

RenameWatch::RenameWatch() : previous_(files::ReplaceRename(&RenameWatch::Rename)) {
  current = this;
}

RenameWatch::~RenameWatch() {
  files::ReplaceRename(previous_);
  current = nullptr;
}

int RenameWatch::Rename(const char* from, const char* to) {
  current->seen_.push_back({to, Content(to)});
  return ::rename(from, to);
}

}  // namespace kavro::test
