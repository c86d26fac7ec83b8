// The library's paths and names as the Win32 calls take them (common/win32).
#ifndef KAVRO2K_WIDE_TEXT_H
#define KAVRO2K_WIDE_TEXT_H

#include "common/win32/WideText.h"

namespace kavro::k2k {
using win32::Utf8;
using win32::Wide;
}  // namespace kavro::k2k

#endif  // KAVRO2K_WIDE_TEXT_H
