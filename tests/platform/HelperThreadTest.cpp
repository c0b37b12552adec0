#include "platform/HelperThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// What the start-up's read relies on: nothing its helper writes into outlives the helper.
TEST(HelperThread, GoingOrReplacedWaitsForItsWork) {
  std::atomic<int> ended{0};
  std::promise<void> release;
  {
    HelperThread first([&] {
      std::this_thread::sleep_for(30ms);
      ++ended;
    });
    HelperThread second([&, released = release.get_future().share()] {
      released.wait();
      ++ended;
    });
    first = std::move(second);  // waits for the first work, not the second
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(first.Joinable());
    EXPECT_FALSE(second.Joinable());  // NOLINT(bugprone-use-after-move): what a move leaves
    release.set_value();
  }
  EXPECT_EQ(ended, 2);

  HelperThread joined([&] { ++ended; });
  joined.Join();
  EXPECT_EQ(ended, 3);
  EXPECT_FALSE(joined.Joinable());
  joined.Join();  // nothing left to wait for
  EXPECT_FALSE(HelperThread().Joinable());
}

}  // namespace
