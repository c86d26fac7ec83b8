// Names looked up by Windows with GetAddrInfoExW, asynchronously: this thread waits on the
// lookup's event until the deadline, then cancels it. The lookup is given no completion
// routine, so that whatever becomes of it, it runs none of this library's code; a lookup
// the system does not confirm cancelled in time (Wine does not cancel) keeps its block,
// which the system may still write, for good.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/NameLookup.h"
#include "win32/WideText.h"

namespace kavro::k2k {
namespace {

// How long a cancelled lookup may take to say that it has ended.
constexpr DWORD kCancelWaitMs = 50;

// What the system writes while a lookup goes on.
struct Pending {
  OVERLAPPED overlapped{};
  ADDRINFOEXW* result = nullptr;
  HANDLE cancel = nullptr;
};

void Free(Pending* pending) {
  if (pending->result) FreeAddrInfoExW(pending->result);
  if (pending->overlapped.hEvent) CloseHandle(pending->overlapped.hEvent);
  delete pending;
}

std::vector<sockets::Address> Addresses(const ADDRINFOEXW* first) {
  std::vector<sockets::Address> addresses;
  // mingw-w64 declares ai_next with a struct tag of another spelling than ADDRINFOEXW's.
  for (const ADDRINFOEXW* entry = first; entry;
       entry = reinterpret_cast<const ADDRINFOEXW*>(entry->ai_next)) {
    if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
    sockets::Address address;
    address.family = entry->ai_family;
    address.length = std::min<std::size_t>(entry->ai_addrlen, address.bytes.size());
    std::memcpy(address.bytes.data(), entry->ai_addr, address.length);
    addresses.push_back(address);
  }
  return addresses;
}

// GetAddrInfoExCancel is looked up, not imported, so that the library still loads where
// the system has none.
bool Cancel(HANDLE* lookup) {
  using CancelCall = INT(WSAAPI*)(LPHANDLE);
  static const auto cancel = reinterpret_cast<CancelCall>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ws2_32.dll"), "GetAddrInfoExCancel")));
  return cancel && cancel(lookup) == NO_ERROR;
}

DWORD MsLeft(LineClock& clock, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.Now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

std::vector<sockets::Address> LookUpHost(const std::string& host, std::uint16_t port,
                                         LineClock& clock, Clock::time_point deadline) {
  if (!sockets::StartSockets()) return {};
  const std::wstring name = Wide(host);
  const std::wstring service = std::to_wstring(port);
  ADDRINFOEXW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;

  // An address needs no one asked, and is answered at once.
  hints.ai_flags = AI_NUMERICHOST;
  ADDRINFOEXW* numeric = nullptr;
  if (GetAddrInfoExW(name.c_str(), service.c_str(), NS_DNS, nullptr, &hints, &numeric, nullptr,
                     nullptr, nullptr, nullptr) == 0) {
    std::vector<sockets::Address> addresses = Addresses(numeric);
    FreeAddrInfoExW(numeric);
    return addresses;
  }
  hints.ai_flags = 0;

  auto* pending = new Pending;
  pending->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!pending->overlapped.hEvent) {
    Free(pending);
    return {};
  }
  const DWORD ms = MsLeft(clock, deadline);
  timeval bound{static_cast<long>(ms / 1000), static_cast<long>(ms % 1000) * 1000};
  const int started =
      GetAddrInfoExW(name.c_str(), service.c_str(), NS_ALL, nullptr, &hints, &pending->result,
                     &bound, &pending->overlapped, nullptr, &pending->cancel);
  if (started != WSA_IO_PENDING) {
    std::vector<sockets::Address> addresses;
    if (started == 0) addresses = Addresses(pending->result);
    Free(pending);
    return addresses;
  }
  if (WaitForSingleObject(pending->overlapped.hEvent, MsLeft(clock, deadline)) != WAIT_OBJECT_0) {
    if (!Cancel(&pending->cancel) ||
        WaitForSingleObject(pending->overlapped.hEvent, kCancelWaitMs) != WAIT_OBJECT_0) {
      return {};  // `pending` stays the system's
    }
    Free(pending);
    return {};
  }
  std::vector<sockets::Address> addresses;
  if (static_cast<int>(pending->overlapped.Internal) == NO_ERROR) {
    addresses = Addresses(pending->result);
  }
  Free(pending);
  return addresses;
}

}  // namespace kavro::k2k
