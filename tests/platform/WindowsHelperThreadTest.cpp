#include <gtest/gtest.h>
#include <windows.h>

#include <bitset>

#include "platform/HelperThread.h"

namespace {

std::size_t Count(DWORD_PTR processors) { return std::bitset<sizeof(DWORD_PTR) * 8>(processors).count(); }

TEST(HelperThread, RunsOnTheProcessesOtherProcessors) {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system), 0);
  if (Count(process) < 2) GTEST_SKIP() << "this process may use one processor";

  DWORD_PTR mayUse = 0;
  DWORD ranOn = 0;
  const DWORD before = ::GetCurrentProcessorNumber();
  HelperThread helper([&] {
    ranOn = ::GetCurrentProcessorNumber();
    mayUse = ::SetThreadAffinityMask(::GetCurrentThread(), process);  // what it was
  });
  const bool stayed = ::GetCurrentProcessorNumber() == before;
  helper.Join();

  EXPECT_EQ(mayUse & ~process, 0U);
  EXPECT_EQ(Count(mayUse), Count(process) - 1);
  if (stayed) {
    EXPECT_EQ(mayUse & (DWORD_PTR{1} << before), 0U);
  }
  EXPECT_NE(mayUse & (DWORD_PTR{1} << ranOn), 0U);
}

}  // namespace
