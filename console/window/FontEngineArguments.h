// The arguments the console's QApplication starts with: the program's own and,
// on Windows, the platform told to draw text with Qt's FreeType engine. That
// engine draws the window's carried faces as Linux draws them; GDI and
// DirectWrite refuse the bitmap clone of MS Sans Serif. A "-platform" given on
// the command line stands, for trying the platform's own engines.
#pragma once

#include <vector>

class FontEngineArguments {
 public:
  FontEngineArguments(int argc, char** argv);

  // For QApplication, which may take some out: both stay valid for its life.
  int& count() { return count_; }
  char** values() { return values_.data(); }

 private:
  int count_ = 0;
  std::vector<char*> values_;  // ends with a null pointer, as argv does
};
