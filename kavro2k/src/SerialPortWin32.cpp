// Win32 communications port layer (overlapped I/O, so every wait has a deadline).
#include <windows.h>

#include <algorithm>
#include <string>

#include "PortName.h"
#include "SerialPort.h"

namespace kavro::k2k {
namespace {

DWORD MillisecondsLeft(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Round up, so that a wait never ends before the deadline.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<long long>(ms, 0x7FFFFFFF));
}

class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : handle_(handle) {}
  ~Win32SerialPort() override { CloseHandle(handle_); }

  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
    while (!bytes.empty()) {
      DWORD done = 0;
      const IoResult result = Transfer(false, const_cast<std::uint8_t*>(bytes.data()),
                                       static_cast<DWORD>(bytes.size()), deadline, done);
      if (result != IoResult::Ok) return result;
      bytes = bytes.subspan(done);
    }
    return IoResult::Ok;
  }

  IoResult Drain(Clock::time_point deadline) override {
    // Overlapped writes complete once the driver has taken the bytes; wait
    // for its output queue to empty.
    for (;;) {
      DWORD errors = 0;
      COMSTAT status{};
      if (!ClearCommError(handle_, &errors, &status)) return IoResult::Gone;
      if (status.cbOutQue == 0) return IoResult::Ok;
      if (Clock::now() >= deadline) return IoResult::Timeout;
      Sleep(1);
    }
  }

  // Takes what has come in; when nothing has, waits for the next byte to arrive
  // (EV_RXCHAR) and takes it. Windows and Wine both end that wait the moment a
  // byte is in, where a read with the "return at the first byte" timeouts is
  // not served by Wine until it is cancelled at the deadline.
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override {
    got = 0;
    for (;;) {
      DWORD done = 0;
      const IoResult result =
          Transfer(true, buffer.data(), static_cast<DWORD>(buffer.size()), deadline, done);
      if (result != IoResult::Ok) return result;
      if (done > 0) {
        got = done;
        return IoResult::Ok;
      }
      if (Clock::now() >= deadline) return IoResult::Timeout;
      if (const IoResult waited = WaitForInput(deadline); waited == IoResult::Gone) return waited;
    }
  }

  IoResult FlushInput() override {
    return PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT) ? IoResult::Ok : IoResult::Gone;
  }

 private:
  // One overlapped ReadFile or WriteFile, waited for until the deadline. With
  // the read timeouts set at open, a read returns at once with what is there.
  IoResult Transfer(bool reading, std::uint8_t* data, DWORD size, Clock::time_point deadline,
                    DWORD& done) {
    Event event;
    if (event.get() == nullptr) return IoResult::Gone;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started = reading ? ReadFile(handle_, data, size, nullptr, &overlapped)
                                 : WriteFile(handle_, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return IoResult::Gone;
    if (WaitForSingleObject(event.get(), MillisecondsLeft(deadline)) != WAIT_OBJECT_0) {
      CancelIo(handle_);
      // The cancelled operation still completes; collect it before `overlapped` goes.
      GetOverlappedResult(handle_, &overlapped, &done, TRUE);
      return done > 0 ? IoResult::Ok : IoResult::Timeout;
    }
    if (!GetOverlappedResult(handle_, &overlapped, &done, FALSE)) return IoResult::Gone;
    return IoResult::Ok;
  }

  // Waits until a byte comes in (Ok; it may already have been read: the event
  // also reports bytes that came in since the last wait) or the deadline passes.
  IoResult WaitForInput(Clock::time_point deadline) {
    Event event;
    if (event.get() == nullptr) return IoResult::Gone;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD events = 0;
    if (!WaitCommEvent(handle_, &events, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return IoResult::Gone;
      if (WaitForSingleObject(event.get(), MillisecondsLeft(deadline)) != WAIT_OBJECT_0) {
        CancelIo(handle_);
        DWORD ignored = 0;
        GetOverlappedResult(handle_, &overlapped, &ignored, TRUE);
        return IoResult::Timeout;
      }
      DWORD ignored = 0;
      if (!GetOverlappedResult(handle_, &overlapped, &ignored, FALSE)) return IoResult::Gone;
    }
    return IoResult::Ok;
  }

  HANDLE handle_;
};

}  // namespace

OpenOutcome OpenSerialPort(int number, std::uint32_t speed) {
  const std::string path = PortPath(number);
  // No sharing: a second opener gets ERROR_ACCESS_DENIED.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return {nullptr, OpenResult::Missing};
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        return {nullptr, OpenResult::Busy};
      default:
        return {nullptr, OpenResult::Failed};
    }
  }
  auto port = std::make_unique<Win32SerialPort>(handle);

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) return {nullptr, OpenResult::Failed};
  dcb.BaudRate = speed;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  if (!SetCommState(handle, &dcb)) return {nullptr, OpenResult::Failed};

  // A read returns at once with what is there; Read waits for input with
  // WaitCommEvent, which ends as soon as a byte comes in.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(handle, &timeouts)) return {nullptr, OpenResult::Failed};
  if (!SetCommMask(handle, EV_RXCHAR)) return {nullptr, OpenResult::Failed};
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  return {std::move(port), OpenResult::Ok};
}

}  // namespace kavro::k2k
