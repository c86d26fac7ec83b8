#include "tests/trace/TsharkFields.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace kavro::trace::testing {
namespace {

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!line.empty() && line.back() == separator) parts.emplace_back();
  return parts;
}

}  // namespace

std::vector<Row> TsharkFields(const std::string& path, const std::vector<std::string>& fields,
                              const std::string& home, std::string& problem) {
  std::string command = "HOME=" + home +
                        " " KAVRO_TSHARK " -n -X lua_script:" KAVRO_DISSECTOR " -r " + path +
                        " -T fields -E separator='|' -E occurrence=f";
  for (const std::string& field : fields) command += " -e " + field;
  command += " 2>" + home + "/tshark.err";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<Row> rows;
  if (pipe == nullptr) {
    problem = "cannot run " + command;
    return rows;
  }
  char line[8192];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    rows.push_back(Split(text, '|'));
  }
  if (pclose(pipe) != 0) problem = command + " failed";
  for (Row& row : rows) row.resize(fields.size());
  return rows;
}

std::string DirectionOf(const std::string& flags) {
  return flags.empty() ? "" : std::to_string(std::stoul(flags, nullptr, 16) & 3);
}

KavroSession ReadKavroSession(const std::string& path, const std::string& home, int dataOf,
                              std::string& problem) {
  const std::vector<Row> rows = TsharkFields(
      path,
      {"frame.comment", "frame.packet_flags_direction", "kavro2k.address", "kavro2k.command",
       "kavro2k.reset", "kavro2k.checksum.status", "kavro2k.data", "frame.interface_name"},
      home, problem);
  KavroSession session;
  bool dataFound = false;
  for (const Row& row : rows) {
    session.interfaces.push_back(row[7]);
    if (!row[0].empty()) {
      if (session.firstComment.empty()) session.firstComment = row[0];
      session.lastComment = row[0];
      continue;
    }
    session.everyCheckGood = session.everyCheckGood && row[5] == "1";
    const std::string direction = DirectionOf(row[1]);
    if (direction == "2" && row[4] != "1" && !row[3].empty()) {
      session.requests.emplace_back(std::stoi(row[2]), std::stoi(row[3]));
      if (!dataFound && std::stoi(row[3]) == dataOf) {
        session.dataSent = row[6];
        dataFound = true;
      }
    }
    if (direction == "1") session.repliesData.push_back(row[6]);
  }
  return session;
}

std::string SpacedHex(const unsigned char* bytes, std::size_t size) {
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", bytes[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace kavro::trace::testing
