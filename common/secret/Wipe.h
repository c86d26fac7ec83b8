// Overwriting secrets (keys, a key's text) once they are no longer needed. A plain fill
// of memory that is not read again may be removed by the optimiser; these calls are not.
#pragma once

#include <cstdint>
#include <span>

namespace kavro::secret {

// Zeros every byte of `bytes`.
void Wipe(std::span<std::uint8_t> bytes);

// What the holders (Key, Text) let go, shown to whoever watches: each time a holder is done
// with its bytes (destroyed, moved from, given a new value, moved to a larger room) it
// wipes them and then calls the watcher with them, before their memory is freed or used
// again. Tests watch, to see the bytes zeroed; the programs do not.
using ReleaseWatcher = void (*)(std::span<const std::uint8_t> released);
// Sets the one watcher (nullptr: none) and returns the one before.
ReleaseWatcher WatchReleases(ReleaseWatcher watcher);
// Called by the holders once `bytes` are wiped.
void Released(std::span<const std::uint8_t> bytes);

}  // namespace kavro::secret
