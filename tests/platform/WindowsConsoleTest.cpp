// What varnelctl asks of Windows: a password typed on the console without echo, a file for
// secrets that only its owner (with the system and the Administrators) may open, and the state
// of a service from the Service Control Manager. Runs under Wine.
#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "TempRoot.h"
#include "common/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/ServiceState.h"
#include "platform/Terminal.h"
#include "platform/windows/WideText.h"
#include "support/ErrorOf.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the console ----

// The console the test runs on (under Wine a pseudo-terminal: see scripts/wine-run-console.sh),
// with keys typed into its input in advance.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!::GetConsoleWindow() && !HasConsole()) {
      ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    }
    input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    output_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ASSERT_NE(output_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (input_ != INVALID_HANDLE_VALUE) ::CloseHandle(input_);
    if (output_ != INVALID_HANDLE_VALUE) ::CloseHandle(output_);
  }
  static bool HasConsole() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode);
  }

  void Type(std::wstring_view keys) {
    std::vector<INPUT_RECORD> records;
    for (const wchar_t key : keys) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
        record.Event.KeyEvent.uChar.UnicodeChar = key;
        records.push_back(record);
      }
    }
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  // Everything the console shows.
  std::wstring Screen() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(output_, &info);
    std::wstring text(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y), L' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
    text.resize(read);
    return text;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTest, SecretIsReadWithoutEchoAndTheModeIsGivenBack) {
  DWORD before = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &before));
  ASSERT_NE(before & ENABLE_ECHO_INPUT, 0u);
  Type(L"пароль Ω1\rnext\r");

  EXPECT_EQ(ReadSecretFromTerminal("Пароль: "), std::optional<std::string>("пароль Ω1"));
  DWORD after = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &after));
  EXPECT_EQ(after, before);
  const std::wstring screen = Screen();
  EXPECT_NE(screen.find(L"Пароль: "), std::wstring::npos);
  EXPECT_EQ(screen.find(L"пароль"), std::wstring::npos);
  // The next line is the next secret.
  EXPECT_EQ(ReadSecretFromTerminal(""), std::optional<std::string>("next"));
}

TEST_F(ConsoleTest, EmptyLineIsAnEmptySecretAndCtrlZIsNone) {
  Type(L"\r\x1A\r");
  EXPECT_EQ(ReadSecretFromTerminal("?"), std::optional<std::string>(""));
  EXPECT_EQ(ReadSecretFromTerminal("?"), std::nullopt);
}

TEST(WindowsTerminal, WithoutAConsoleThereIsNoSecret) {
  if (::GetConsoleWindow() != nullptr) GTEST_SKIP() << "the test runs on a console";
  EXPECT_EQ(ReadSecretFromTerminal("Пароль: "), std::nullopt);
}

// ---- the file for secrets ----

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring result(text);
  ::LocalFree(text);
  return result;
}

std::wstring ProcessUserSid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

// The file's access list: whether it is protected from inheritance, and "SID:mask" per entry.
std::pair<bool, std::vector<std::wstring>> AccessList(const fs::path& file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_EQ(::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  std::vector<std::wstring> entries;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ::GetAce(dacl, i, &ace);
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    entries.push_back(std::to_wstring(allowed->Header.AceType) + L" " + std::to_wstring(allowed->Header.AceFlags) +
                      L" " + SidText(const_cast<DWORD*>(&allowed->SidStart)) + L" " + std::to_wstring(allowed->Mask));
  }
  ::LocalFree(descriptor);
  return {(control & SE_DACL_PROTECTED) != 0, entries};
}

TEST(WindowsPrivateFile, ReplacesTheFileWholeWithAnAccessListOfItsOwn) {
  TempRoot temp;
  const fs::path file = temp.Dir() / L"выгрузка.json";
  std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
  const auto plain = AccessList(file);
  const std::string bytes("{\"a\": \"\xD0\xB9\"}\r\n\0end", 17);

  WriteOwnerOnlyFile(file, bytes);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Dir()), fs::directory_iterator()), 1);
  // Full access for the user, the system and the Administrators; nobody else. Windows keeps the
  // list as given and protected from the folder's; Wine keeps what the host's file mode can
  // hold (owner and system), and a file created as usual shows what else it would allow.
  const auto [isProtected, entries] = AccessList(file);
  const std::wstring all = std::to_wstring(FILE_ALL_ACCESS);
  const std::vector<std::wstring> allowed{L"0 0 " + ProcessUserSid() + L" " + all, L"0 0 S-1-5-18 " + all,
                                          L"0 0 S-1-5-32-544 " + all};
  EXPECT_FALSE(entries.empty());
  for (const std::wstring& entry : entries) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), entry), allowed.end()) << Narrow(entry).value_or("?");
  }
  EXPECT_NE(std::find(entries.begin(), entries.end(), allowed[0]), entries.end());
  EXPECT_NE(plain.second, entries);
  if (entries.size() == allowed.size()) {
    EXPECT_TRUE(isProtected);
  }
}

TEST(WindowsPrivateFile, FailureNamesTheFileAndLeavesNothingBehind) {
  TempRoot temp;
  // A folder in the file's place stays as it is.
  fs::create_directory(temp.Dir() / L"папка");
  std::string message = ErrorOf([&] { WriteOwnerOnlyFile(temp.Dir() / L"папка", "secret"); });
  EXPECT_EQ(message.rfind("Cannot create file \"", 0), 0u) << message;
  EXPECT_NE(message.find(Ansi("папка\". ")), std::string::npos) << message;
  EXPECT_TRUE(fs::is_directory(temp.Dir() / L"папка"));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Dir()), fs::directory_iterator()), 1);

  message = ErrorOf([&] { WriteOwnerOnlyFile(temp.Dir() / L"нет" / L"a.json", "secret"); });
  EXPECT_EQ(message.rfind("Cannot create file \"", 0), 0u) << message;
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Dir()), fs::directory_iterator()), 1);
}

// ---- services ----

TEST(WindowsServiceState, TellsMissingStoppedAndRunningServices) {
  EXPECT_EQ(QueryServiceState("VarnelService"), ServiceState::NotInstalled);
  EXPECT_EQ(QueryServiceState(Ansi("Служба без имени в системе")), ServiceState::NotInstalled);

  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = ::CreateServiceW(manager, L"VarnelTestService", L"VarnelTestService", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                       L"C:\\nowhere\\service.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr) << ::GetLastError();
  EXPECT_EQ(QueryServiceState("VarnelTestService"), ServiceState::Stopped);
  ::DeleteService(service);
  ::CloseServiceHandle(service);

  // Wine's own Plug and Play service, which the prefix starts with its server. While the server
  // is still starting its services their database is locked, and the service may not run yet or
  // may stop and be started again: it is started here until it is seen running.
  SC_HANDLE plugPlay = ::OpenServiceW(manager, L"PlugPlay", SERVICE_START);
  ASSERT_NE(plugPlay, nullptr) << ::GetLastError();
  bool seenRunning = false;
  for (int waited = 0; waited < 10000 && !seenRunning; waited += 20) {
    ::StartServiceW(plugPlay, 0, nullptr);  // refused while the database is locked or it runs
    seenRunning = QueryServiceState("PlugPlay") == ServiceState::Running;
    if (!seenRunning) ::Sleep(20);
  }
  ::CloseServiceHandle(plugPlay);
  ::CloseServiceHandle(manager);
  EXPECT_TRUE(seenRunning);
}

}  // namespace
