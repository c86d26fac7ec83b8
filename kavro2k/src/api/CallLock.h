// Calls into the library run one at a time, whichever thread makes them.
// (A slim reader/writer lock on Windows: MinGW's win32 thread model has no
// std::mutex.)
#ifndef KAVRO2K_CALL_LOCK_H
#define KAVRO2K_CALL_LOCK_H

#if defined(_WIN32)
#include <windows.h>
#endif
#include <mutex>

namespace kavro::k2k {

#if defined(_WIN32)
class CallLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
using CallLock = std::mutex;
#endif

}  // namespace kavro::k2k

#endif  // KAVRO2K_CALL_LOCK_H
