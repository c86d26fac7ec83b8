/*
 * Builds a null-terminated argument array whose count leaves out the null.
 */
#include "console/window/FontEngineArguments.h"

#include <QtGlobal>
#include <cstring>

namespace {

#ifdef Q_OS_WIN
bool NamesPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return true;
  }
  return false;
}
#endif

}  // namespace

FontEngineArguments::FontEngineArguments(int argc, char** argv) : values_(argv, argv + argc) {
#ifdef Q_OS_WIN
  // QApplication gets pointers to these characters, so they are static to outlive the constructor,
  // and arrays because argv's strings are writable.
  static char platformOption[] = "-platform";
  static char freeType[] = "windows:fontengine=freetype";
  if (!NamesPlatform(argc, argv)) {
    values_.push_back(platformOption);
    values_.push_back(freeType);
  }
#endif
  count_ = static_cast<int>(values_.size());
  values_.push_back(nullptr);
}
