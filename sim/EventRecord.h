// The event record a terminal hands back to a poll (protocol/EventRecord.h), and the words
// the simulator prints for it.
#pragma once

#include <string>

#include "common/protocol/EventRecord.h"

namespace kavro::sim {

using protocol::EventKind;
using protocol::EventRecord;
using protocol::EventSource;
using protocol::kEmptySlot;
using protocol::MakeEventRecord;

// "card reader1 entry 12345678", "key # 1234", "turnstile exit": the words of the input line
// that made the record, so a record reads back the way it was typed.
std::string DescribeEvent(const EventRecord& record);

}  // namespace kavro::sim
