// Win32 communications port layer (overlapped I/O, so every wait has a deadline).
#include <windows.h>

#include <algorithm>

#include "SerialPort.h"

namespace kavro::k2k {
namespace {

DWORD MillisecondsLeft(LineClock& clock, Clock::time_point deadline) {
  const auto left = deadline - clock.Now();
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
  Win32SerialPort(HANDLE handle, LineClock& clock) : handle_(handle), clock_(clock) {}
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
      if (clock_.Now() >= deadline) return IoResult::Timeout;
      Sleep(1);
    }
  }

  // Waits for the first byte with a read of one byte, then takes whatever else
  // has come in. A read that asks for one byte ends the moment it is there, on
  // Windows and under Wine alike; the "return at the first byte" timeouts are
  // not served by Wine until the read is cancelled at the deadline.
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override {
    got = 0;
    if (buffer.empty()) return IoResult::Timeout;
    DWORD queued = 0;
    if (!QueuedInput(queued)) return IoResult::Gone;
    if (queued == 0) {
      DWORD done = 0;
      const IoResult result = Transfer(true, buffer.data(), 1, deadline, done);
      if (result != IoResult::Ok) return result;
      got = done;
      if (!QueuedInput(queued)) return IoResult::Gone;
    }
    const DWORD wanted = std::min<DWORD>(queued, static_cast<DWORD>(buffer.size() - got));
    if (wanted > 0) {
      DWORD done = 0;
      const IoResult result = Transfer(true, buffer.data() + got, wanted, deadline, done);
      if (result == IoResult::Gone) return result;
      got += done;
    }
    return got > 0 ? IoResult::Ok : IoResult::Timeout;
  }

  IoResult FlushInput() override {
    return PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT) ? IoResult::Ok : IoResult::Gone;
  }

 private:
  // One overlapped ReadFile or WriteFile, waited for until the deadline (no
  // timeouts are set on the port: a read ends once it has all it asked for).
  IoResult Transfer(bool reading, std::uint8_t* data, DWORD size, Clock::time_point deadline,
                    DWORD& done) {
    if (event_.get() == nullptr) return IoResult::Gone;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();  // ReadFile and WriteFile reset it as they start
    const BOOL started = reading ? ReadFile(handle_, data, size, nullptr, &overlapped)
                                 : WriteFile(handle_, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) return IoResult::Gone;
    if (WaitForSingleObject(event_.get(), MillisecondsLeft(clock_, deadline)) != WAIT_OBJECT_0) {
      CancelIo(handle_);
      // The cancelled operation still completes; collect it before `overlapped` goes.
      GetOverlappedResult(handle_, &overlapped, &done, TRUE);
      return done > 0 ? IoResult::Ok : IoResult::Timeout;
    }
    if (!GetOverlappedResult(handle_, &overlapped, &done, FALSE)) return IoResult::Gone;
    return IoResult::Ok;
  }

  // How many bytes have come in and not been read; false when the device is gone.
  bool QueuedInput(DWORD& queued) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_, &errors, &status)) return false;
    queued = status.cbInQue;
    return true;
  }

  HANDLE handle_;
  LineClock& clock_;
  // One event for every transfer: under Wine each new event costs a round trip to its server.
  Event event_;
};

}  // namespace

OpenOutcome OpenSerialPort(const SerialDevice& device, const PortOptions& options,
                           LineClock& clock) {
  // No sharing: a second opener gets ERROR_ACCESS_DENIED.
  HANDLE handle = CreateFileA(device.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    switch (error) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return {nullptr, OpenResult::Missing, "no such port: " + device.path + " is not there"};
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        // Windows opens a COM port for one program at a time and does not say whose it is.
        return {nullptr, OpenResult::Busy,
                "held by another program: " + device.path + " is open elsewhere"};
      default:
        return {nullptr, OpenResult::Failed,
                device.path + " would not open (Windows error " + std::to_string(error) + ")"};
    }
  }
  auto port = std::make_unique<Win32SerialPort>(handle, clock);

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) {
    return {nullptr, OpenResult::Failed, device.path + " is not a serial port"};
  }
  dcb.BaudRate = options.speed;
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
  // The driver raises RTS while it sends, for RS-485 adapters that switch on it.
  dcb.fRtsControl = options.direction == Direction::Rts ? RTS_CONTROL_TOGGLE : RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  // A driver that cannot take the speed or the RTS mode refuses it, or sets another.
  DCB check{};
  check.DCBlength = sizeof check;
  if (!SetCommState(handle, &dcb) || !GetCommState(handle, &check) ||
      check.BaudRate != options.speed || check.fRtsControl != dcb.fRtsControl) {
    return {nullptr, OpenResult::Failed,
            device.path + "'s driver will not take " + std::to_string(options.speed) +
                " bit/s 8N1" + (options.direction == Direction::Rts ? " with RTS toggled" : "")};
  }

  // No timeouts: every read and write waits until done or cancelled at its
  // deadline (see Transfer).
  COMMTIMEOUTS timeouts{};
  if (!SetCommTimeouts(handle, &timeouts)) {
    return {nullptr, OpenResult::Failed, device.path + "'s driver will not take its timeouts"};
  }
  PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
  return {std::move(port), OpenResult::Ok};
}

}  // namespace kavro::k2k
