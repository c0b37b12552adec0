#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "platform/HelperThread.h"

namespace {

std::vector<int> Processors(const cpu_set_t& set) {
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

cpu_set_t SetOf(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : processors) CPU_SET(cpu, &set);
  return set;
}

struct Placement {
  int starterRanOn = -1;          // where the starting thread ran before and after, when it stayed there
  std::vector<int> helperMayUse;  // the helper's processors, as its first instruction finds them
  int helperRanOn = -1;
};

// A thread kept to `processors` starts a helper, and waits for it.
Placement StartBeside(const std::vector<int>& processors) {
  Placement placement;
  std::thread starter([&] {
    const cpu_set_t own = SetOf(processors);
    ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
    const int before = ::sched_getcpu();
    HelperThread helper([&] {
      cpu_set_t mayUse;
      ::sched_getaffinity(0, sizeof mayUse, &mayUse);
      placement.helperMayUse = Processors(mayUse);
      placement.helperRanOn = ::sched_getcpu();
    });
    if (::sched_getcpu() == before) placement.starterRanOn = before;
    helper.Join();
  });
  starter.join();
  return placement;
}

TEST(HelperThread, RunsOnTheStartingThreadsOtherProcessorsOrWhereItMayWithoutThem) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  const std::vector<int> processors = Processors(all);

  // Alone on one processor, the helper runs there.
  const Placement alone = StartBeside({processors.front()});
  EXPECT_EQ(alone.helperMayUse, std::vector<int>{processors.front()});
  EXPECT_EQ(alone.helperRanOn, processors.front());

  if (processors.size() < 2) GTEST_SKIP() << "this process may use one processor";
  // Beside a thread that may use two, the helper takes the one the starting thread was not on.
  const std::vector<int> two{processors[0], processors[1]};
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Placement placement = StartBeside(two);
    ASSERT_EQ(placement.helperMayUse.size(), 1U);
    EXPECT_NE(placement.helperMayUse.front(), placement.starterRanOn);
    EXPECT_TRUE(placement.helperMayUse.front() == two[0] || placement.helperMayUse.front() == two[1]);
    EXPECT_EQ(placement.helperRanOn, placement.helperMayUse.front());
  }
}

}  // namespace
