// The wait cursor around a library call that opens, closes or sends. Guards
// nest without stacking: the outermost sets it and puts the default back.
#pragma once

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  static bool Shown() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};
