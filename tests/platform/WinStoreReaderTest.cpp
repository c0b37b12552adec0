// The store as the server sees it: a reader of our own that knows nothing of the journal
// (ansi_peer, through the ANSI calls) polls the accounts' two keys while a process saves sets of
// accounts again and again and is killed at random moments, in its save or in the recovery of
// the one before. Runs under Wine.
#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "SaveSets.h"
#include "StoreJournal.h"
#include "TempRoot.h"
#include "model/GeneralSettings.h"
#include "platform/PlatformServices.h"
#include "platform/windows/WindowsPlatform.h"

namespace {

constexpr int kAccounts = 1000;

class WinStoreReaderTest : public ::testing::Test {
 protected:
  WinStoreReaderTest() {
    temp.MakeWindowsDir(ServerDir);
    const std::string branch = StoreBranch(temp.Root());
    usersKey = branch + "\\Software\\Kestrine\\Varnel\\Users";
    infoKey = branch + "\\Software\\Kestrine\\Varnel\\UsersInfo";
  }
  ~WinStoreReaderTest() override {
    const std::wstring branch = std::filesystem::path(StoreBranch(temp.Root())).wstring();
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, branch.c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, branch.c_str());
  }

  std::string View() {
    ChildProcess peer(ANSI_PEER, {"view", usersKey, infoKey});
    return peer.ReadLine().value_or("");
  }
  // The set the store holds when opened again (recovering what a killed process left), or 0.
  char Held() {
    auto store = OpenSystemStore(temp.Root());
    TUserListClass users;
    users.LoadFromRegistry(*store);
    return WhichSaveSet(users, kAccounts);
  }
  bool Signalled() const { return temp.Root().FileExists(ReloadSignalFile); }

  TempRoot temp;
  std::string usersKey, infoKey;
};

TEST_F(WinStoreReaderTest, AReaderThatKnowsNoJournalSeesTheOldOrTheNewAccountsWithTheirDetails) {
  // The two sets' views as the reader takes them, each saved whole.
  std::map<char, std::string> users;  // the accounts key's part of a view, by set
  for (const char set : {'B', 'A'}) {
    TUserListClass list;
    FillSaveSet(list, set, kAccounts);
    ASSERT_TRUE(list.SaveToRegistry(*OpenSystemStore(temp.Root())));
    const std::string view = View();
    ASSERT_NE(view.find(" complete"), std::string::npos) << view;
    users[set] = view.substr(0, view.find(' '));
  }
  ASSERT_NE(users['A'], users['B']);
  const auto other = [](char set) { return set == 'A' ? 'B' : 'A'; };
  const auto saveArguments = [&](char held) {
    return std::vector<std::string>{temp.Dir().string(), std::to_string(kAccounts), std::string(1, held)};
  };

  const std::filesystem::path stop = temp.Dir() / "stop-polling";
  ChildProcess reader(ANSI_PEER, {"poll", usersKey, infoKey, stop.string()});

  // Saves one after another, the last one cut short.
  std::chrono::steady_clock::duration oneSave{};
  char held = 'A';
  {
    ChildProcess child(USER_SAVE_CHILD, saveArguments(held));
    ASSERT_EQ(child.ReadLine(), "saving");
    const auto start = std::chrono::steady_clock::now();
    for (int save = 0; save < 20; ++save) {
      ASSERT_EQ(child.ReadLine(), "saved");
      held = other(held);
    }
    oneSave = (std::chrono::steady_clock::now() - start) / 20;
    child.Kill();
  }
  {
    const char after = Held();
    ASSERT_TRUE(after == held || after == other(held));
    held = after;
  }

  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto us = [](auto duration) { return std::chrono::duration_cast<std::chrono::microseconds>(duration).count(); };
  // From the start of the process: its start-up, its recovery, a save and the next.
  std::uniform_int_distribution<long long> saveMoment(0, us(oneSave) * 2);
  std::map<std::string, int> left;
  int recoveriesKilled = 0, rolledForward = 0, undone = 0;
  for (int kill = 0; kill < STORE_READER_KILLS; ++kill) {
    temp.Root().DeleteFile(ReloadSignalFile);
    int saved = 0;
    {
      ChildProcess child(USER_SAVE_CHILD, saveArguments(held));
      std::this_thread::sleep_for(std::chrono::microseconds(saveMoment(random)));
      child.Kill();
      std::istringstream output(child.ReadAll());
      for (std::string line; std::getline(output, line);) saved += line.starts_with("saved");
    }
    // What the saves that finished left: they do not signal, their callers do.
    if (saved % 2 == 1) held = other(held);
    if (saved > 0) temp.Root().DeleteFile(ReloadSignalFile);
    const std::string journal = LeftJournal(temp.Root());
    ++left[journal];
    // Every other journal is recovered by a process that is killed too, at a random moment.
    if (journal != "no journal" && kill % 2 == 1) {
      ChildProcess opener(USER_SAVE_CHILD, {temp.Dir().string(), "open"});
      std::this_thread::sleep_for(std::chrono::microseconds(saveMoment(random) / 4));
      recoveriesKilled += opener.Kill();
    }
    const char after = Held();
    ASSERT_TRUE(after == held || after == other(held))
        << "kill " << kill << ": not the set held before (" << held << ") nor the one saved; left " << journal;
    if (journal.starts_with("committed")) {
      EXPECT_EQ(after, other(held)) << "kill " << kill << ": a save past its commit point was undone";
      ++rolledForward;
    } else if (journal != "no journal") {
      ++undone;
    }
    if (after != held && journal != "no journal") {
      EXPECT_TRUE(Signalled()) << "kill " << kill << ": the server was not told of the change";
    }
    held = after;
  }

  std::ofstream(stop).put('\n');
  std::map<std::string, long> views;
  while (const auto line = reader.ReadLine()) {
    const std::size_t space = line->rfind(' ');
    views[line->substr(0, space)] += std::stol(line->substr(space + 1));
  }
  long whole = 0, gap = 0, interrupted = 0;
  for (const auto& [view, count] : views) {
    const std::string usersPart = view.substr(0, view.find(' '));
    const std::string details = view.substr(view.find(' ') + 1);
    if (view == "interrupted") {
      interrupted += count;
    } else if (usersPart == "missing" || details == "missing") {
      gap += count;  // one key between its two renames
    } else {
      EXPECT_TRUE(usersPart == users['A'] || usersPart == users['B']) << count << " views of another set: " << view;
      EXPECT_EQ(details, "complete") << count << " views of accounts without their details: " << view;
      whole += count;
    }
  }
  EXPECT_GT(whole, 0);
  std::cout << STORE_READER_KILLS << " kills (" << recoveriesKilled << " of them of a recovery), one save "
            << std::chrono::duration_cast<std::chrono::milliseconds>(oneSave).count() << " ms; " << rolledForward
            << " saves finished by the next process, " << undone << " undone\n"
            << "  reader: " << whole << " whole views, " << gap << " in a key's switch, " << interrupted
            << " cut short by a key's deletion\n";
  for (const auto& [journal, count] : left) std::cout << "  left " << journal << ": " << count << "\n";
}

// A reader of the server's kind that opened both keys before a save and reads them slowly, value
// after value, waiting at a key's first value or in its middle while a save of 1,000 accounts
// switches the keys under it (finished, then the next one killed early; killed in its first
// save; killed at a moment of its own), each kill recovered by the next process: it reads one
// set whole, every account it lists with its details. The old keys stay until the next switch.
TEST_F(WinStoreReaderTest, AReaderHoldingTheKeysReadsThemWholeAcrossASwitch) {
  std::map<char, std::string> users;
  for (const char set : {'B', 'A'}) {
    TUserListClass list;
    FillSaveSet(list, set, kAccounts);
    ASSERT_TRUE(list.SaveToRegistry(*OpenSystemStore(temp.Root())));
    users[set] = View().substr(0, View().find(' '));
  }
  char held = 'A';
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::chrono::steady_clock::duration oneSave = std::chrono::seconds(1);
  enum class Kill { AfterItsSave, InItsFirstSave, AtRandom };
  struct Pause {
    const char* key;
    int at;
    Kill kill;
  };
  const Pause pauses[] = {
      {"users", 1, Kill::AfterItsSave},
      {"users", kAccounts / 2, Kill::AfterItsSave},
      {"info", 1, Kill::AfterItsSave},
      {"info", kAccounts * 5 / 2, Kill::AfterItsSave},
      {"users", kAccounts / 2, Kill::InItsFirstSave},
      {"info", kAccounts * 5 / 2, Kill::InItsFirstSave},
      {"users", kAccounts / 2, Kill::AtRandom},
      {"info", kAccounts * 5 / 2, Kill::AtRandom},
      {"users", 1, Kill::AtRandom},
      {"info", 1, Kill::AtRandom},
  };
  int switched = 0;
  for (const Pause& pause : pauses) {
    SCOPED_TRACE(std::string(pause.key) + " " + std::to_string(pause.at) + " kill " +
                 std::to_string(static_cast<int>(pause.kill)));
    ChildProcess reader(ANSI_PEER, {"hold", usersKey, infoKey, pause.key, std::to_string(pause.at)},
                        {.inputPipe = true});
    ASSERT_EQ(reader.ReadLine(), "paused");
    {
      ChildProcess child(USER_SAVE_CHILD, {temp.Dir().string(), std::to_string(kAccounts), std::string(1, held)});
      ASSERT_EQ(child.ReadLine(), "saving");
      const auto start = std::chrono::steady_clock::now();
      if (pause.kill == Kill::AfterItsSave) {
        ASSERT_EQ(child.ReadLine(), "saved");
        oneSave = std::chrono::steady_clock::now() - start;
      } else if (pause.kill == Kill::AtRandom) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, us)(random)));
      }
      child.Kill();
    }
    // The next process recovers what the kill left: the save finished or undone.
    {
      ChildProcess opener(USER_SAVE_CHILD, {temp.Dir().string(), "open"});
      ASSERT_EQ(opener.ReadLine(), "opened");
      opener.Wait();
    }
    const char after = Held();
    ASSERT_TRUE(after == 'A' || after == 'B');
    switched += after != held;
    held = after;
    reader.WriteInput("\n");
    reader.CloseInput();
    const std::string view = reader.ReadLine().value_or("");
    const std::string usersPart = view.substr(0, view.find(' '));
    EXPECT_TRUE(usersPart == users['A'] || usersPart == users['B']) << "not one set whole: " << view;
    EXPECT_EQ(view.substr(view.find(' ') + 1), "complete") << view;
  }
  // The keys were switched under the reader (at least by every save that finished).
  EXPECT_GE(switched, 4);
}

}  // namespace
