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

}  // namespace
