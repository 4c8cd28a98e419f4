// The blocking wait through its seam, and the deferral of waits to the end of a scope that the
// FMI functions use to pause only after they let go of the unit model's lock.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BlockingWait.hpp"

namespace {

// Every wait, with what the test was doing when the waiter was called.
std::mutex waitsMutex;
std::vector<std::string> waits;
const char* phase = "";

void recordWait(long long milliseconds) {
  const std::lock_guard<std::mutex> hold(waitsMutex);
  waits.push_back(std::string(phase) + " " + std::to_string(milliseconds));
}

class BlockingWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    waits.clear();
    previous_ = platform::SetWaiter(&recordWait);
  }
  void TearDown() override { platform::SetWaiter(previous_); }

 private:
  platform::Waiter previous_ = nullptr;
};

using Waits = std::vector<std::string>;

TEST_F(BlockingWaitTest, WithoutADeferralTheWaitIsAtOnce) {
  phase = "now";
  platform::BlockFor(40000);
  platform::BlockFor(100000);
  EXPECT_EQ(waits, (Waits{"now 40000", "now 100000"}));
}

TEST_F(BlockingWaitTest, ADeferralWaitsAtItsEndInTheOrderAsked) {
  {
    const platform::DeferredWaits deferred;
    phase = "inside";
    platform::BlockFor(40000);
    platform::BlockFor(100000);
    {
      // A nested scope (a callback that calls back into the unit) ends without waiting.
      const platform::DeferredWaits nested;
      platform::BlockFor(100001);
    }
    EXPECT_TRUE(waits.empty());
    phase = "at the end";
  }
  EXPECT_EQ(waits, (Waits{"at the end 40000", "at the end 100000", "at the end 100001"}));
  // The next scope starts from nothing.
  waits.clear();
  {
    const platform::DeferredWaits deferred;
  }
  EXPECT_TRUE(waits.empty());
}

TEST_F(BlockingWaitTest, WaitsBeyondTheNotesAreWaitedAtOnce) {
  const int kept = platform::DeferredWaits::kMaxDeferredWaits;
  {
    const platform::DeferredWaits deferred;
    phase = "inside";
    for (int i = 0; i < kept + 2; ++i) platform::BlockFor(i);
    EXPECT_EQ(waits,
              (Waits{"inside " + std::to_string(kept), "inside " + std::to_string(kept + 1)}));
    phase = "at the end";
  }
  ASSERT_EQ(waits.size(), static_cast<std::size_t>(kept + 2));
  for (int i = 0; i < kept; ++i) EXPECT_EQ(waits[2 + i], "at the end " + std::to_string(i));
}

TEST_F(BlockingWaitTest, ADeferralHoldsOnlyItsOwnThread) {
  phase = "any";
  const platform::DeferredWaits deferred;
  std::thread other([] { platform::BlockFor(7); });
  other.join();
  EXPECT_EQ(waits, Waits{"any 7"});
}

}  // namespace
