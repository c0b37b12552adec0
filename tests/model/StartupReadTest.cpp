/*
 * Checks that a read begun ahead hands its error over once, and that dropping it untaken blocks
 * until the read ends. Both tests inject a store provider that flags its start, waits on a promise
 * and then throws.
 */
#include "model/StartupRead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TempRoot.h"
#include "common/AppError.h"
#include "platform/Registry.h"

namespace {

// A store that cannot be opened, once `released` is ready.
StoreProvider FailingStore(std::shared_future<void> released, std::atomic<bool>& opening) {
  // The future is captured by value but `opening` by reference, so the flag must outlive the read.
  return [released, &opening](const MachineRoot&) -> std::unique_ptr<Registry> {
    opening = true;
    released.wait();
    throw AppError("Хранилище параметров занято");
  };
}

TEST(StartupReadAhead, GivesTheReadsErrorWhenTakenAndIsTakenOnce) {
  const TempRoot root;
  std::promise<void> release;
  // Released beforehand, so the provider's wait returns at once and get() cannot hang.
  release.set_value();
  std::atomic<bool> opening{false};
  StartupReadAhead ahead = BeginReadAtStartup(root.Root(), FailingStore(release.get_future().share(), opening));
  ASSERT_TRUE(ahead.valid());
  try {
    ahead.get();
    ADD_FAILURE() << "the read succeeded";
  } catch (const AppError& error) {
    EXPECT_EQ(error.Message(), "Хранилище параметров занято");
  }
  EXPECT_TRUE(opening);
  EXPECT_FALSE(ahead.valid());
  EXPECT_FALSE(StartupReadAhead().valid());
}

TEST(StartupReadAhead, LeftUntakenWaitsForTheReadToEnd) {
  const TempRoot root;
  std::promise<void> release;
  std::atomic<bool> opening{false};
  std::atomic<bool> leaving{false};
  std::atomic<bool> gone{false};
  std::thread owner([&] {
    {
      const StartupReadAhead ahead =
          BeginReadAtStartup(root.Root(), FailingStore(release.get_future().share(), opening));
      while (!opening) std::this_thread::yield();
      // Last step before `ahead` is destroyed, with the read already inside the provider.
      leaving = true;
    }
    gone = true;
  });
  while (!leaving) std::this_thread::yield();
  // Gives a destructor that does not wait the time to reach `gone = true`.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(gone) << "the read was left running";
  release.set_value();
  owner.join();
  EXPECT_TRUE(gone);
}

}  // namespace
