// Decoding of the event record a poll returns (answer K2K_EVENT): who produced the
// event, how, and its digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/link/Global.h"

// The label for record byte 0: "Teclado", "Lector 1", "Lector 2" or
// "Sensor Torniquete"; any other byte keeps the current label.
std::string SourceText(std::string current, std::uint8_t source);

// The text appended for record byte 1: " Entrada", " Saída", " usando #",
// " usando *", or nothing for any other byte. Windows-1252.
std::string_view KindSuffix(std::uint8_t kind);

// The digits of the data slots: 255 marks an empty slot; any other value is
// appended in decimal and the text is cut to its first 14 characters.
std::string DigitsText(std::span<const std::uint8_t> slots);

struct DecodedEvent {
  std::string source;  // the new label, kind included
  std::string digits;
};

// The source, kind and slots of the record (kavro2k.h's enum k2k_event_record).
DecodedEvent DecodeEvent(std::string currentSource, const Global::Buffer& record);
