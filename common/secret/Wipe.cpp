/*
 * Zeroes memory through the platform's own call and passes released bytes to one process-wide
 * watcher.
 */
#include "common/secret/Wipe.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <string.h>
#endif

namespace kavro::secret {
namespace {

std::atomic<ReleaseWatcher> watcher{nullptr};

}  // namespace

void Wipe(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
#if defined(_WIN32)
  SecureZeroMemory(bytes.data(), bytes.size());
#else
  explicit_bzero(bytes.data(), bytes.size());
#endif
}

ReleaseWatcher WatchReleases(ReleaseWatcher next) {
  return watcher.exchange(next);
}

void Released(std::span<const std::uint8_t> bytes) {
  // Loaded once, so the pointer tested is the pointer called even if WatchReleases swaps it
  // meanwhile.
  if (const ReleaseWatcher current = watcher.load()) current(bytes);
}

}  // namespace kavro::secret
