// KAVRO2K.DLL, the library's Windows build, under Wine against kavro-sim: a C client
// compiled from kavro2k.h with mingw-w64 makes each call. The prefix maps COMn onto the
// simulator's COMn link, so the port follows the simulator when it publishes a new line.
//
// Wine that cannot start fails every test here: its loader exits 0 even when the program
// never ran, so the client's own start line is what counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WineClientTest.h"
#include "library_sim_process.h"

namespace {

std::string Bytes(std::size_t count, int value) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += " " + std::to_string(value);
  return text;
}

// The 22-byte record of a card at reader 1 with digits 12345678, as the client prints it.
const std::string kCardRecord = " 2 0 1 2 3 4 5 6 7 8" + Bytes(12, 255);
const std::string kNoRecord = Bytes(22, 0);

class WineLibrary : public WineClientTest {
 protected:
  // Maps the prefix's COMn onto the simulator's link and opens it at 9600 bit/s.
  static bool Open(SimProcess& sim, int port) {
    return sim.started() && MapComPort(port, sim.link()) &&
           Call("open " + std::to_string(port) + " 9600") == "1";
  }
};

struct CommandCase {
  const char* request;  // the client's line
  const char* line;     // what the simulator prints on carrying it out
};

TEST_F(WineLibrary, EveryKindOfCommandThenClosing) {
  SimProcess sim(3, {});
  ASSERT_TRUE(Open(sim, 3));
  const std::string config = "send 1 100 1 0 0 0 2 2 1" + Bytes(7, 0) + " 6" + Bytes(35, 0);
  const std::string message = "send 1 104" + Bytes(32, 65) + " 2";
  const std::vector<CommandCase> cases = {
      {"send 1 1", "T1 relay1 2s"},
      {"send 1 2", "T1 relay2 2s"},
      {"send 1 4", "T1 relay1 on"},
      {"send 1 5", "T1 relay2 on"},
      {"send 1 6", "T1 relay1 off"},
      {"send 1 7", "T1 relay2 off"},
      {"send 1 8", "T1 beep"},
      {"send 1 9", "T1 beep long"},
      {"send 1 12", "T1 release exit"},
      {"send 1 13", "T1 release entry"},
      {config.c_str(), "T1 config mode=1 time=2 reader=1 digits=6"},
      {message.c_str(), R"(T1 message "AAAAAAAAAAAAAAAA" "AAAAAAAAAAAAAAAA" 2s)"},
      {"send 1 107 5 1 7 6 17", "T1 inputs 5 1 7 6 17"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.request), "31") << c.request;
    EXPECT_TRUE(sim.WaitForLines(c.line, 1)) << c.request;
  }
  // NAK: a code the terminal does not know, and a beep with data.
  EXPECT_EQ(Call("send 1 55 1 2 3"), "32");
  EXPECT_EQ(Call("send 1 8 1"), "32");
  EXPECT_TRUE(sim.WaitForLines("T1 refused 8 len=1", 1));
  EXPECT_EQ(Call("close"), "1");
  EXPECT_EQ(Call("send 1 8"), "1");
  EXPECT_EQ(Call("poll 1 207 22"), "1" + kNoRecord);
  EXPECT_EQ(Call("close"), "1");
  EXPECT_EQ(Call("open 99 9600"), "0");  // no COM99 in the prefix
  EXPECT_EQ(sim.Count("T1 beep"), 2u);   // and the refused one was not carried out
}

TEST_F(WineLibrary, AnEventAndItsRecord) {
  SimProcess sim(4, {});
  ASSERT_TRUE(Open(sim, 4));
  EXPECT_EQ(Call("poll 1 207 22"), "41" + kNoRecord);
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  EXPECT_EQ(Call("poll 1 207 22"), "40" + kCardRecord);
  EXPECT_EQ(Call("poll 1 207 22"), "41" + kNoRecord);
  EXPECT_TRUE(sim.WaitForLines("T1 event confirmed", 1));
}

TEST_F(WineLibrary, ASilentTerminalDoesNotAnswer) {
  SimProcess sim(5, {"--terminals", "1,2", "--silent", "2"});
  ASSERT_TRUE(Open(sim, 5));
  EXPECT_EQ(Call("send 2 8"), "21");
  EXPECT_EQ(Call("poll 2 207 22"), "21" + kNoRecord);
  EXPECT_EQ(Call("send 1 8"), "31");
}

TEST_F(WineLibrary, ALineClosedAndPublishedAgainWorksWithoutReopening) {
  SimProcess sim(6, {});
  ASSERT_TRUE(Open(sim, 6));
  EXPECT_EQ(Call("send 1 8"), "31");
  sim.Send("close");
  ASSERT_TRUE(sim.WaitForLines("closed COM6", 1));
  EXPECT_EQ(Call("send 1 8"), "33");
  sim.Send("open");
  ASSERT_TRUE(sim.WaitForLines("serving COM6", 2));
  EXPECT_EQ(Call("send 1 8"), "31");
  EXPECT_EQ(sim.Count("T1 beep"), 2u);
}

}  // namespace
