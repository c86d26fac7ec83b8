// A session on a line model: terminals 1, 2 and 5 answering, 9 silent, and the
// calls the library's exports make, with the codes they return.
#ifndef KAVRO_TESTS_KAVRO2K_LINE_FIXTURE_H
#define KAVRO_TESTS_KAVRO2K_LINE_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "FaultyTerminals.h"
#include "LineModel.h"
#include "ResultCode.h"
#include "Session.h"
#include "kavro2k.h"

namespace kavro::test {

class OnALine {
 public:
  explicit OnALine(std::uint32_t speed, Impairments impairments = {},
                   k2k::KavroSettings settings = {})
      : line(terminals, impairments), session(line, line, settings) {
    terminals.SetSilent(9, true);
    EXPECT_EQ(session.Open({}, speed), k2k::OpenResult::Ok);
  }

  // As Envia_Dados.
  int Send(std::uint8_t terminal, std::uint8_t command, std::span<const std::uint8_t> data = {}) {
    return k2k::ResultCode(session.Send(terminal, command, data));
  }

  // As Recebe_Dados; an event's record goes to `record`.
  int Poll(std::uint8_t terminal, EventRecord* record = nullptr) {
    EventRecord scratch{};
    return k2k::ResultCode(
        session.TakeEvent(terminal, protocol::kPollCommand, record != nullptr ? *record : scratch));
  }

  // The codes of the requests carried out so far.
  std::vector<std::uint8_t> CarriedOutCodes() {
    std::vector<std::uint8_t> codes;
    for (const auto& frame : terminals.CarriedOut()) codes.push_back(frame.code);
    return codes;
  }

  FaultyTerminals terminals{{1, 2, 5, 9}};
  LineModel line;
  k2k::Session session;
};

// An event record whose digits spell `number`.
inline EventRecord NumberedEvent(unsigned number) {
  EventRecord record;
  record.fill(255);
  record[0] = 2;  // reader 1
  record[1] = 0;  // entry
  for (int i = 9; i >= 0; --i, number /= 10) record[2 + static_cast<std::size_t>(i)] = number % 10;
  return record;
}

}  // namespace kavro::test

#endif
