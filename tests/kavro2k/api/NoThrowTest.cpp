// The library's four calls while every allocation of the calling thread fails: each returns
// a code the header documents, no exception crosses the C call, and once memory is there
// again the next calls work.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <new>
#include <set>

#include "LibraryFixture.h"

namespace {

thread_local bool failing = false;

}  // namespace

// The replaceable allocation functions, for the whole process and the library in it.
void* operator new(std::size_t size) {
  if (failing) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace kavro::test {
namespace {

// Allocations of this thread fail while one of these is alive.
class OutOfMemory {
 public:
  OutOfMemory() { failing = true; }
  ~OutOfMemory() { failing = false; }
};

const std::set<std::int32_t> kSendCodes{K2K_ACCEPTED, K2K_REFUSED, K2K_NO_RESPONSE,
                                        K2K_COMMUNICATION_FAILURE};
const std::set<std::int32_t> kPollCodes{K2K_EVENT, K2K_NO_EVENT, K2K_REFUSED, K2K_NO_RESPONSE,
                                        K2K_COMMUNICATION_FAILURE};

class OutOfMemoryTest : public LibraryTest {};

TEST_F(OutOfMemoryTest, EachCallReturnsADocumentedCodeAndTheNextCallsWork) {
  std::int32_t sent = 0, polled = 0, closed = 0, opened = 0, notOpen = 0;
  {
    const OutOfMemory noMemory;
    sent = Send(1, 8);
    polled = Poll(1);
    closed = FinalizaCom();
    opened = InicializaCom(kPort, kSpeed);
    notOpen = Send(1, 8);
  }
  EXPECT_TRUE(kSendCodes.contains(sent)) << sent;
  EXPECT_TRUE(kPollCodes.contains(polled)) << polled;
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, K2K_OPEN_FAILED);  // the port's name cannot even be resolved
  EXPECT_EQ(notOpen, K2K_NOT_INITIALISED);
  ASSERT_EQ(InicializaCom(kPort, kSpeed), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

TEST_F(OutOfMemoryTest, AnOsdpCallThatCannotBuildItsPacketFails) {
  setenv("KAVRO2K_PROTOCOL", "osdp", 1);
  ASSERT_EQ(InicializaCom(kPort, kSpeed), K2K_OPENED);
  unsetenv("KAVRO2K_PROTOCOL");
  std::int32_t sent = 0, polled = 0;
  {
    const OutOfMemory noMemory;
    sent = Send(1, 8);
    polled = Poll(1);
  }
  EXPECT_EQ(sent, K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(polled, K2K_COMMUNICATION_FAILURE);
  // Terminals of the other protocol on the line: no OSDP answer, but a call that runs.
  EXPECT_TRUE(kSendCodes.contains(Send(1, 8)));
}

}  // namespace
}  // namespace kavro::test
