// A trace read by Debian's tshark with our dissector, for the tests that check what a real
// session recorded: each record's fields, and the session's frames as the test sent them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kavro::trace::testing {

using Row = std::vector<std::string>;

// tshark's `fields` of every record of `path`, one row each; `home` stands in for HOME
// (tshark keeps settings there). Empty with `problem` set when tshark failed.
std::vector<Row> TsharkFields(const std::string& path, const std::vector<std::string>& fields,
                              const std::string& home, std::string& problem);

// epb_flags' direction as tshark prints it: "1" inbound, "2" outbound, "" without one.
std::string DirectionOf(const std::string& flags);

// What a Kavro session's trace says, read through tshark: its first and last comments, the
// (address, command) of every request that is no RESET in order, the data of the first
// request with `dataOf` as its command, and the data of the replies, every frame's check
// good or not.
struct KavroSession {
  std::string firstComment, lastComment;
  std::vector<std::pair<int, int>> requests;
  std::string dataSent;
  std::vector<std::string> repliesData;
  bool everyCheckGood = true;
  std::vector<std::string> interfaces;  // each record's interface name
};
KavroSession ReadKavroSession(const std::string& path, const std::string& home, int dataOf,
                              std::string& problem);

// "42 45 ..." as tshark prints bytes.
std::string SpacedHex(const unsigned char* bytes, std::size_t size);

}  // namespace kavro::trace::testing
