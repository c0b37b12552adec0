// The event log entries as Windows is handed them: the source, type, event identifier, account
// and text given to ReportEventW (recorded in place of the system's calls), and one entry
// through the system's own calls, which must take it.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/SystemLog.h"
#include "platform/windows/WindowsSystemLog.h"

namespace {

struct Reported {
  HANDLE handle;
  WORD type;
  WORD category;
  DWORD eventId;
  // Only the outcome of the IsValidSid check is kept, not the SID pointer, which belongs to the
  // caller.
  bool withUser;
  // Copies of the text, so they can be compared after the reporting call has returned.
  std::vector<std::wstring> strings;
};

// What the recording calls were handed.
std::wstring registeredSource;
// These live at file scope because the recording calls are plain functions with no context
// argument; a test clears what it checks before it opens a log.
std::vector<Reported> reported;
int deregistered = 0;
// Only compared, never handed to the system; it is non-null so that it differs from the refusal in
// RefuseRegister.
HANDLE const kHandle = reinterpret_cast<HANDLE>(0x4242);

HANDLE WINAPI RecordRegister(LPCWSTR server, LPCWSTR source) {
  // A null server means the local machine; any other value is recorded as "(remote)", which fails
  // the source comparison.
  registeredSource = server == nullptr ? source : L"(remote)";
  return kHandle;
}
BOOL WINAPI RecordReport(HANDLE handle, WORD type, WORD category, DWORD eventId, PSID user, WORD count, DWORD,
                         LPCWSTR* strings, LPVOID) {
  reported.push_back({handle, type, category, eventId, user != nullptr && IsValidSid(user),
                      std::vector<std::wstring>(strings, strings + count)});
  return TRUE;
}
BOOL WINAPI RecordDeregister(HANDLE handle) {
  if (handle == kHandle) ++deregistered;
  return TRUE;
}
HANDLE WINAPI RefuseRegister(LPCWSTR, LPCWSTR) { return nullptr; }

TEST(WindowsSystemLogTest, EachEntryIsOneReportUnderTheProgramsSource) {
  reported.clear();
  deregistered = 0;
  {
    // The inner scope destroys the log before the checks, so the count of deregistrations is final
    // when it is read.
    const auto log = OpenEventLog("varnelctl", {RecordRegister, RecordReport, RecordDeregister});
    EXPECT_TRUE(log->Write(LogLevel::Information, LogEvent::ChangeWritten, "varnelctl set: записано"));
    EXPECT_TRUE(log->Write(LogLevel::Warning, LogEvent::PasswordRefused, "отказ"));
    EXPECT_TRUE(log->Write(LogLevel::Error, LogEvent::ChangeFailed, "не записано"));
  }
  EXPECT_EQ(registeredSource, L"varnelctl");
  // Must stop the test on a mismatch: the loop below indexes three-element lists by the number of
  // reports.
  ASSERT_EQ(reported.size(), 3u);
  // In order of writing, so the identifiers run 1, 3, 2: the refused password comes before the
  // failed change.
  const std::vector<std::pair<WORD, DWORD>> expected{
      {EVENTLOG_INFORMATION_TYPE, 1}, {EVENTLOG_WARNING_TYPE, 3}, {EVENTLOG_ERROR_TYPE, 2}};
  const std::vector<std::wstring> texts{L"varnelctl set: записано", L"отказ", L"не записано"};
  for (std::size_t i = 0; i < reported.size(); ++i) {
    EXPECT_EQ(reported[i].handle, kHandle);
    EXPECT_EQ(reported[i].type, expected[i].first);
    EXPECT_EQ(reported[i].category, 0);
    EXPECT_EQ(reported[i].eventId, expected[i].second);
    EXPECT_TRUE(reported[i].withUser);
    // Comparing whole vectors also proves that each report carried exactly one string.
    EXPECT_EQ(reported[i].strings, std::vector<std::wstring>{texts[i]});
  }
  EXPECT_EQ(deregistered, 1);
}

TEST(WindowsSystemLogTest, ASourceThatCannotBeOpenedTakesNothing) {
  reported.clear();
  // RecordReport stays in place so that a report attempted despite the null handle would show up
  // in the list.
  const auto log = OpenEventLog("varnelctl", {RefuseRegister, RecordReport, RecordDeregister});
  EXPECT_FALSE(log->Write(LogLevel::Information, LogEvent::ChangeWritten, "x"));
  EXPECT_TRUE(reported.empty());
}

// Checks only that the write succeeds; the entry is not read back.
TEST(WindowsSystemLogTest, TheSystemTakesAnEntry) {
  EXPECT_TRUE(
      OpenSystemLog("varnelctl")->Write(LogLevel::Information, LogEvent::ChangeWritten, "проверка журнала событий"));
}

}  // namespace
