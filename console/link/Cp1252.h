// The one codec between the window's text and the Windows-1252 bytes that
// the terminal and the settings file see.
#pragma once

#include <string>
#include <string_view>

// One byte per character; a character Windows-1252 cannot hold (a surrogate
// pair counts as one character) becomes '?'.
std::string EncodeCp1252(std::u16string_view text);

// Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081 and so on, as Windows does, so
// any byte string survives a round trip.
std::u16string DecodeCp1252(std::string_view bytes);
