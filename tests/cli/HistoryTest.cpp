// The configuration's history: every way of writing leaves a revision, which `history` lists,
// `diff` compares and `rollback` restores exactly; the history keeps its bounds and never
// holds or shows a password's text.
#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "CliFixture.h"
#include "cli/CommandLineText.h"
#include "document/ConfigDocument.h"
#include "model/ConfigHistory.h"
#include "model/ConfigWrite.h"
#include "model/StoreRevision.h"
#include "platform/SystemAccount.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Every password the tests give an account.
const std::vector<std::string> kPasswords = {"adm-secret", "ivan-secret", "kassir-secret-1", "kassir-secret-2",
                                             "guest2-secret"};

class HistoryTest : public CliFixture {
 protected:
  // The accounts are stored without a revision, so a test begins with an empty history. Its first
  // write then records two: revision 0, the state it found, and revision 1, its own.
  void SetUp() override { StoreThreeAccounts(); }

  std::string Export() {
    const CliResult result = Admin({"export"});
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(result.code, ExitDone) << result.err;
    return result.out;
  }

  Json History() {
    const CliResult result = Admin({"history", "--json"});
    EXPECT_EQ(result.code, ExitDone) << result.err;
    return Json::parse(result.out);
  }

  // The ASSERT ends this helper and not the calling test, which runs on with the failure recorded.
  void Ok(std::vector<std::string> args, const std::string& moreInput = "") {
    const CliResult result = Admin(std::move(args), moreInput);
    ASSERT_EQ(result.code, ExitDone) << result.err;
  }

  // The file name is fixed, so a document has to be imported before the next one is put. The
  // stream is a temporary and is closed, with its data written out, before the path is returned.
  std::string Put(const Json& document) {
    const fs::path file = temp_.Dir() / "doc.json";
    std::ofstream(file, std::ios::binary) << document.dump(2);
    return file.string();
  }
};

// The text serves twice: it labels a failure, and it is the front end that the history must name
// for this write.
struct Write {
  const char* frontEnd;
  std::function<void()> run;
};

TEST_F(HistoryTest, EveryFrontEndLeavesARevisionThatRollbackRestoresExactly) {
  // The window's Save, as it saves: the accounts it shows and its settings at the revision it loaded.
  const auto windowSave = [this] {
    auto store = Store();
    const StoredConfiguration loaded = LoadStoredConfiguration(*store);
    TUserListClass users;
    // The accounts are handed over in the reverse of the loaded order, so that the save cannot
    // depend on getting them back as the store gave them.
    for (auto it = loaded.snapshot.users.rbegin(); it != loaded.snapshot.users.rend(); ++it) users.AddUser(*it);
    GeneralSettings settings = loaded.snapshot.settings;
    settings.UseDCOM = false;
    // The loaded revision goes along with the save. Nothing has written in between, so the save
    // must go through.
    ASSERT_EQ(SaveConfigurationAt(*store, loaded.revision, users, settings, ChangeSourceOf("window")).result,
              WriteResult::Written);
  };
  // The order is part of the test. The entry at index i makes revision i + 1, as revision 0 is the
  // state found, and later entries build on earlier ones: kassir is added as revision 2, changed
  // in 3 to 5 and renamed in 6. The rollback, revision 10, then names revision 3.
  const std::vector<Write> writes = {
      {"varnelctl set",
       [this] {
         Ok({"set", "ServerTCPPort=6111", "ComputerName=станция"});
       }},
      {"varnelctl user add",
       [this] {
         Ok({"user", "add", "kassir", "--role", "2", "--enabled", "--allow", "10.0.0.*=касса", "--password-stdin"},
            "kassir-secret-1\n");
       }},
      {"varnelctl user modify",
       [this] {
         Ok({"user", "modify", "kassir", "--full-name", "Петрова", "--reports", "1.2"});
       }},
      {"varnelctl user passwd",
       [this] {
         Ok({"user", "passwd", "kassir", "--password-stdin"}, "kassir-secret-2\n");
       }},
      {"varnelctl user disable",
       [this] {
         Ok({"user", "disable", "kassir"});
       }},
      {"varnelctl user modify",
       [this] {
         Ok({"user", "modify", "kassir", "--name", "cashier"});
       }},
      {"varnelctl import",
       [this] {
         Json document = Json::parse(Export());
         document["settings"]["SvodnRep"] = false;
         document["users"].erase(2);  // guest
         document["users"].push_back({{"name", "guest2"},
                                      {"full_name", ""},
                                      {"role", 3},
                                      {"enabled", true},
                                      {"password", "guest2-secret"},
                                      {"addresses", {{"mode", "deny"}, {"entries", Json::array()}}},
                                      {"reports", "none"}});
         Ok({"import", Put(document)});
       }},
      {"window", windowSave},
      {"varnelctl user remove",
       [this] {
         Ok({"user", "remove", "ivan"});
       }},
      {"varnelctl rollback",
       [this] {
         Ok({"rollback", "3"});
       }},
  };

  // Indexed by revision number: the export taken before any write is number 0. After the first
  // write there are two exports, and the store must be at revision 1.
  std::vector<std::string> exports{Export()};
  for (const Write& write : writes) {
    SCOPED_TRACE(write.frontEnd);
    write.run();
    exports.push_back(Export());
    ASSERT_EQ(ReadStoreRevision(*Store()), exports.size() - 1);
  }
  // Makes sure that the write before the rollback's target did change the export, so that
  // restoring revision 3 cannot be mistaken for restoring revision 2.
  ASSERT_NE(exports[3], exports[2]);

  const Json history = History();
  ASSERT_EQ(history.size(), writes.size() + 1);
  EXPECT_TRUE(history[0]["initial"].get<bool>());
  for (std::size_t i = 1; i < history.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(history[i]["revision"], i);
    EXPECT_EQ(history[i]["front_end"], writes[i - 1].frontEnd);
    EXPECT_EQ(history[i]["account"], cp1251::ToUtf8(SystemAccountName()));
    // Local, with the zone's offset: "2026-12-16T22:51:14+03:00".
    const std::string time = history[i]["time"].get<std::string>();
    // Nineteen characters of date and time and six of offset make 25, with the sign at index 19. A
    // time that ended in "Z" would fail.
    EXPECT_TRUE(time.size() == 25 && time[10] == 'T' && (time[19] == '+' || time[19] == '-')) << time;
    EXPECT_FALSE(history[i]["summary"].get<std::string>().empty());
  }
  // The command gave ServerTCPPort first, so the summary does not follow the order of the command
  // line.
  EXPECT_EQ(history[1]["summary"], "ComputerName LOCALHOST → станция, ServerTCPPort 6110 → 6111");
  EXPECT_EQ(history[2]["summary"], "+1 учетная запись (kassir)");
  EXPECT_EQ(history[4]["summary"], "изменена учетная запись kassir");
  // A changed name counts as one account added and another removed, not as a change of one
  // account.
  EXPECT_EQ(history[6]["summary"], "+1 учетная запись (cashier), −1 (kassir)");
  EXPECT_EQ(history[7]["summary"], "+1 учетная запись (guest2), −1 (guest); SvodnRep 1 → 0");
  EXPECT_EQ(history[9]["summary"], "−1 учетная запись (ivan)");
  // Revision 3 had ivan, guest and kassir, which have since been removed, replaced or renamed,
  // hence +3. The later guest2 and cashier go, hence −2. The import had turned SvodnRep off and
  // the window UseDCOM, and both come back.
  EXPECT_EQ(history[10]["summary"], "откат к ревизии 3: +3 учетные записи, −2; SvodnRep 0 → 1, UseDCOM 0 → 1");

  // The revision and the store are the same configuration only at the newest revision.
  for (std::size_t revision = 0; revision < exports.size(); ++revision) {
    const CliResult diff = Admin({"diff", std::to_string(revision)});
    // The configuration decides and not the number: the last write went back to revision 3, so 3
    // as well as 10 gives ExitDone.
    EXPECT_EQ(diff.code, exports[revision] == exports.back() ? ExitDone : ExitWouldChange) << revision << diff.err;
  }
  // Between these two lie the new full name of revision 3 and the new password of revision 4. They
  // come out as one changed account, with the password reported as "changed" and without its text.
  const CliResult between = Admin({"diff", "2", "4", "--json"});
  ASSERT_EQ(between.code, ExitWouldChange) << between.err;
  const Json changes = Json::parse(between.out);
  ASSERT_EQ(changes["accounts"].size(), 1u);
  EXPECT_EQ(changes["accounts"][0]["name"], "kassir");
  EXPECT_EQ(changes["accounts"][0]["password"], "changed");
  EXPECT_EQ(changes["accounts"][0]["fields"][0]["field"], "full_name");

  // Back to each revision in turn: the export is that revision's, and the history one longer.
  std::size_t length = history.size();
  // Each pass starts from the configuration that the one before it restored, so the rollbacks go
  // from any state to any other and not just back from the newest.
  for (std::size_t revision = 0; revision < exports.size(); ++revision) {
    SCOPED_TRACE(revision);
    // A rollback to the configuration already in force succeeds but writes no revision, so the
    // expected length must not grow.
    const bool same = Export() == exports[revision];
    const CliResult dryRun = Admin({"rollback", std::to_string(revision), "--dry-run"});
    ASSERT_EQ(dryRun.code, same ? ExitDone : ExitWouldChange) << dryRun.err;
    // A dry run tells by its exit code whether something would change, and leaves the history as
    // long as it was.
    EXPECT_EQ(History().size(), length);
    const CliResult rollback = Admin({"rollback", std::to_string(revision)});
    ASSERT_EQ(rollback.code, ExitDone) << rollback.err;
    EXPECT_EQ(Export(), exports[revision]);
    if (!same) ++length;
    const Json now = History();
    ASSERT_EQ(now.size(), length);
    EXPECT_EQ(now.back()["front_end"], same ? now.back()["front_end"] : Json("varnelctl rollback"));
    EXPECT_EQ(Admin({"diff", std::to_string(revision)}).code, ExitDone);
  }
  EXPECT_TRUE(SignalWritten());

  // The listing's columns line up: on every row the front end begins, after blanks, where the
  // header's column of it does, whatever the width of the account names.
  {
    std::istringstream listing(Admin({"history"}).out);
    std::string header;
    ASSERT_TRUE(std::getline(listing, header));
    // Measured in columns of the screen and not in bytes, because a Cyrillic letter takes two
    // bytes in UTF-8.
    const std::size_t column = DisplayWidth(header.substr(0, header.find("Источник")));
    for (std::string row; std::getline(listing, row);) {
      std::size_t byte = 0;
      for (std::size_t seen = 0; byte < row.size(); ++byte) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the loop stops
        // on the first byte of the character at that column. In "ябc" column 2 is byte 4, since
        // the two Cyrillic letters take bytes 0 to 3.
        if ((static_cast<unsigned char>(row[byte]) & 0xC0) == 0x80) continue;
        if (seen++ == column) break;
      }
      // A row that is too short runs the loop to its end, and this must be ruled out before the
      // row is indexed.
      ASSERT_LT(byte, row.size()) << row;
      EXPECT_NE(row[byte], ' ') << row;
      EXPECT_EQ(row.substr(byte - 2, 2), "  ") << row;
    }
  }

  // No password's text anywhere the history is shown or kept.
  const std::string shown = Admin({"history"}).out + Admin({"history", "--json"}).out + Admin({"diff", "0"}).out +
                            Admin({"diff", "0", "4", "--json"}).out + Admin({"rollback", "4", "--dry-run"}).out;
  // The dump gives values in hexadecimal (texts as the store holds them: single bytes here,
  // UTF-16 in the registry), and names as they stand or in hexadecimal too.
  const auto hex = [](std::string_view text, bool wide) {
    std::string digits;
    // Unsigned, so that a byte above 127 does not turn into a negative index.
    for (const unsigned char c : text) {
      digits += "0123456789ABCDEF"[c >> 4];
      digits += "0123456789ABCDEF"[c & 15];
      // An ASCII character in UTF-16 with the low byte first is followed by a zero byte: "ad" is
      // 6164 in single bytes and 61006400 here. The passwords are plain ASCII, so this covers
      // them.
      if (wide) digits += "00";
    }
    return digits;
  };
  const std::string stored = Dump();
  // Shows first that the dump does contain the history. Otherwise the missing passwords below
  // would prove nothing.
  EXPECT_THAT(stored, ::testing::AnyOf(HasSubstr("History"), HasSubstr(hex("History", false))));
  for (const std::string& password : kPasswords) {
    // The list includes the passwords replaced or removed on the way, which the history has to
    // restore, as well as those still in force.
    EXPECT_THAT(shown, Not(HasSubstr(password)));
    EXPECT_THAT(stored, Not(HasSubstr(password)));
    EXPECT_THAT(stored, Not(HasSubstr(hex(password, false))));
    EXPECT_THAT(stored, Not(HasSubstr(hex(password, true))));
  }
}

// `revert N` undoes just what N did and keeps what later writes did; it refuses, writing nothing
// and listing the conflicts, where a later write changed the same account or setting again.
TEST_F(HistoryTest, RevertUndoesOneRevisionOrRefusesOnALaterConflictingWrite) {
  Ok({"set", "ServerTCPPort=7001"});                                 // 1 (0: the state found)
  Ok({"user", "modify", "ivan", "--full-name", "Кассир Петрова"});   // 2
  Ok({"set", "ClientTCPPort=7002"});                                 // 3
  Ok({"user", "modify", "ivan", "--full-name", "Кассир Сидорова"});  // 4

  const CliResult shown = Admin({"history", "show", "2"});
  ASSERT_EQ(shown.code, ExitDone) << shown.err;
  EXPECT_THAT(shown.out,
              HasSubstr("  Учетная запись «ivan» изменена\n    ФИО пользователя: «Ivan» → «Кассир Петрова»\n"));

  const std::string before = Admin({"show", "--json"}).out;
  // Revision 2 changed ivan's full name and revision 4 changed it again, so undoing 2 would lose
  // the later value. The message names the later revision, its front end and the value now in
  // force.
  const CliResult refused = Admin({"revert", "2"});
  EXPECT_EQ(refused.code, ExitRefused);
  EXPECT_THAT(refused.err, HasSubstr("Ревизию 2 нельзя отменить"));
  EXPECT_THAT(refused.err, HasSubstr("Учетная запись «ivan» (ревизия 4, varnelctl user modify)"));
  EXPECT_THAT(refused.err, HasSubstr("ФИО пользователя: «Кассир Сидорова»"));
  EXPECT_EQ(Admin({"show", "--json"}).out, before);

  // Revision 1 can be undone although three writes followed, because none of them touched
  // ServerTCPPort.
  const CliResult reverted = Admin({"revert", "1"});
  ASSERT_EQ(reverted.code, ExitDone) << reverted.err;
  EXPECT_THAT(reverted.out, HasSubstr("Прослушивать порт TCP/IP: 7001 → 6110"));
  const Json settings = Json::parse(Admin({"show", "--json"}).out)["settings"];
  EXPECT_EQ(settings["ServerTCPPort"], 6110);
  // This is where revert differs from a rollback to revision 0, which would have taken
  // ClientTCPPort and the full name back as well.
  EXPECT_EQ(settings["ClientTCPPort"], 7002);
  // The undoing is itself a write, recorded as a new revision, while the undone one stays in the
  // history.
  EXPECT_EQ(History().back()["front_end"], "varnelctl revert");
  EXPECT_THAT(History().back()["summary"].get<std::string>(), HasSubstr("отмена ревизии 1"));
}

TEST_F(HistoryTest, FiltersByCountTimeAndAccount) {
  Ok({"set", "ServerTCPPort=7001"});                                // 1 (0: the state found)
  Ok({"user", "modify", "ivan", "--full-name", "Кассир Петрова"});  // 2
  Ok({"user", "modify", "guest", "--full-name", "Гость"});          // 3
  Ok({"user", "remove", "ivan"});                                   // 4
  const auto numbers = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "history");
    args.push_back("--json");
    const CliResult result = Admin(args);
    EXPECT_EQ(result.code, ExitDone) << result.err;
    std::vector<int> list;
    for (const Json& revision : Json::parse(result.out)) list.push_back(revision["revision"].get<int>());
    return list;
  };
  // The limit keeps the newest revisions and leaves them in order from old to new: of 0 to 4 the
  // last two are 3 and 4.
  EXPECT_EQ(numbers({"--limit", "2"}), (std::vector<int>{3, 4}));
  // The name is matched without regard to letter case. Removing the account counts as a change to
  // it, while revision 0, which merely found it there, is not listed.
  EXPECT_EQ(numbers({"--account", "IVAN"}), (std::vector<int>{2, 4}));
  EXPECT_EQ(numbers({"--account", "ivan", "--limit", "1"}), (std::vector<int>{4}));
  EXPECT_EQ(numbers({"--since", "2000-01-01"}), (std::vector<int>{0, 1, 2, 3, 4}));
  // A time that no revision reaches gives an empty list and success, whereas a text that is no
  // date is a wrong command line.
  EXPECT_EQ(numbers({"--since", "2999-01-01 00:00"}), std::vector<int>{});
  EXPECT_EQ(Admin({"history", "--since", "вчера"}).code, ExitUsage);
  EXPECT_EQ(Admin({"history", "show"}).code, ExitUsage);
  EXPECT_EQ(Admin({"history", "show", "x"}).code, ExitUsage);
  EXPECT_EQ(Admin({"revert", "abc"}).code, ExitUsage);
}

TEST_F(HistoryTest, ACommentIsKeptWithItsRevisionAndShown) {
  Ok({"--comment", "порт для новой кассы", "set", "ServerTCPPort=7001"});
  Ok({"set", "ClientTCPPort=7002"});
  const Json history = History();
  ASSERT_GE(history.size(), 2u);
  // One more write followed, so the revision with the comment is the last but one.
  EXPECT_EQ(history[history.size() - 2]["comment"], "порт для новой кассы");
  // Without a comment the key is left out altogether, not given as an empty text.
  EXPECT_FALSE(history.back().contains("comment"));
  const CliResult text = Admin({"history"});
  EXPECT_THAT(text.out, HasSubstr("Прослушивать порт TCP/IP: 6110 → 7001 — «порт для новой кассы»\n"));
  EXPECT_THAT(Admin({"history", "show", std::to_string(history[history.size() - 2]["revision"].get<int>())}).out,
              HasSubstr("Комментарий: «порт для новой кассы»\n"));
  // A comment the store could not keep as it is written nothing.
  const std::string before = Export();
  // Neither character exists in code page 1251.
  EXPECT_EQ(Admin({"--comment", "日本", "set", "ServerTCPPort=7003"}).code, ExitRefused);
  // Plain ASCII, so the length alone can be the cause of the refusal.
  EXPECT_EQ(Admin({"--comment", std::string(1001, 'x'), "set", "ServerTCPPort=7003"}).code, ExitRefused);
  EXPECT_EQ(Export(), before);
}

TEST_F(HistoryTest, WrongRevisionsAreRefused) {
  // Listing an empty history is no error, while a rollback has nothing to go back to and is
  // refused.
  EXPECT_THAT(Admin({"history"}).out, HasSubstr("История изменений пуста"));
  const CliResult empty = Admin({"rollback", "0"});
  EXPECT_EQ(empty.code, ExitRefused);
  EXPECT_THAT(empty.err, HasSubstr("История изменений конфигурации пуста"));
  // One write is enough to make the kept range 0 to 1, which the messages below quote.
  Ok({"set", "ServerTCPPort=6111"});
  const std::string before = Dump();
  // A revision the history lacks is refused; one that is no number is a wrong command line.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  for (const Case& c : {Case{{"rollback", "7"}, ExitRefused, "Ревизии 7 нет в истории: хранятся ревизии с 0 по 1"},
                        Case{{"diff", "0", "7"}, ExitRefused, "Ревизии 7 нет в истории: хранятся ревизии с 0 по 1"},
                        Case{{"rollback", "x1"}, ExitUsage, "Ожидается номер ревизии из истории"},
                        Case{{"diff", "1", "x"}, ExitUsage, "Ожидается номер ревизии из истории"}}) {
    const CliResult result = Admin(c.args);
    EXPECT_EQ(result.code, c.code) << c.args[1];
    EXPECT_THAT(result.err, HasSubstr(c.message)) << c.args[1];
  }
  // The dump is of the whole store, so the failed commands have recorded no revision either.
  EXPECT_EQ(Dump(), before);
  // A password that does not open the gate shows nothing.
  adminPassword_ = "wrong";
  const CliResult refused = Admin({"history", "--json"});
  EXPECT_EQ(refused.code, ExitRefused);
  EXPECT_EQ(refused.out, "");
}

TEST_F(HistoryTest, NoRevisionsKeptWhenTheBoundIsZero) {
  Ok({"set", "ServerTCPPort=6111"});
  WriteHistoryBounds(*Store(), HistoryBounds{0, DefaultHistoryBytes});
  Ok({"set", "ServerTCPPort=6112"});
  Ok({"user", "remove", "guest"});
  // The bound acts at the next write, which also drops revisions 0 and 1 kept from the first one.
  EXPECT_EQ(History(), Json::array());
  // The store's revision number goes on counting while no history is kept: three writes have been
  // made, so it is 3.
  EXPECT_EQ(ReadStoreRevision(*Store()), 3u);
  // Kept again from the next write on, beginning with the state it found.
  WriteHistoryBounds(*Store(), HistoryBounds{});
  Ok({"set", "ServerTCPPort=6113"});
  const Json history = History();
  ASSERT_EQ(history.size(), 2u);
  // The state found keeps the number the store had reached, 3, and does not start again at 0. The
  // write itself becomes revision 4.
  EXPECT_EQ(history[0]["revision"], 3);
  EXPECT_TRUE(history[0]["initial"].get<bool>());
  EXPECT_EQ(history[1]["summary"], "ServerTCPPort 6112 → 6113");
}

TEST_F(HistoryTest, RollbackKeepsTheAdministratorsCurrentPassword) {
  Ok({"user", "passwd", "ivan", "--password-stdin"}, "ivan-new\n");
  Ok({"user", "passwd", "Administrator", "--password-stdin"}, "adm-new\n");
  // The gate compares with the stored password, so the fixture has to use the new one from here
  // on, after the rollback too.
  adminPassword_ = "adm-new";
  const CliResult rollback = Admin({"rollback", "0"});
  ASSERT_EQ(rollback.code, ExitDone) << rollback.err;
  EXPECT_THAT(rollback.out, HasSubstr("Учетная запись «ivan» изменена\n    Пароль пользователя: изменен\n"));
  EXPECT_THAT(rollback.out, Not(HasSubstr("«Administrator»")));
  const auto users = LoadUsers();
  // Both passwords were changed after revision 0, but only ivan's goes back. The caller opened the
  // gate with the Administrator's new password, and it must still open it afterwards.
  EXPECT_EQ(users->FindUser("ivan")->Password, "ivan-secret");
  EXPECT_EQ(users->FindUser("Administrator")->Password, "adm-new");
}

TEST_F(HistoryTest, KeepsTheLastHundredRevisions) {
  for (int i = 1; i <= 150; ++i) {
    // Written through the model in this process, which saves starting 150 commands. The recorder
    // is told the new settings and commits inside the transaction, so the revision and the
    // settings it describes are stored together or not at all.
    auto store = Store();
    RegistryTransaction transaction(*store);
    GeneralSettings settings = LoadGeneralSettings(*store).value();
    settings.ServerTCPPort = 7000 + i;
    RevisionRecorder revision(*store, ChangeSourceOf("test"));
    revision.ReplaceSettings(settings);
    ASSERT_TRUE(SaveGeneralSettings(*store, settings));
    revision.Commit();
    transaction.Commit();
  }
  const Json history = History();
  ASSERT_EQ(history.size(), 100u);
  // The first write also recorded revision 0, so 151 were made, and the last hundred are 51 to
  // 150.
  EXPECT_EQ(history.front()["revision"], 51);
  EXPECT_EQ(history.back()["revision"], 150);
  EXPECT_EQ(history.back()["summary"], "ServerTCPPort 7149 → 7150");
  // The settings of revision 51 are 7000 + 51. Dropping the 51 older revisions must not take away
  // anything that the oldest kept one needs.
  EXPECT_EQ(ConfigurationAt(*Store(), 51).settings.ServerTCPPort, 7051);
  const CliResult oldest = Admin({"rollback", "51"});
  ASSERT_EQ(oldest.code, ExitDone) << oldest.err;
  EXPECT_EQ(LoadSettings().ServerTCPPort, 7051);
  // The rollback becomes revision 151 and pushes out revision 51, the one it has just restored, so
  // comparing with 51 is refused from then on.
  EXPECT_EQ(History().front()["revision"], 52);
  EXPECT_EQ(Admin({"diff", "51"}).code, ExitRefused);
}

TEST_F(HistoryTest, AWriteLargerThanTheSizeBoundKeepsItselfOnly) {
  WriteHistoryBounds(*Store(), HistoryBounds{100, 4096});
  Ok({"set", "ServerTCPPort=6111"});
  Ok({"set", "ServerTCPPort=6112"});
  // Small writes stay within the 4096 bytes: revisions 0, 1 and 2 are all kept.
  ASSERT_EQ(History().size(), 3u);
  // Every account rewritten: what the write replaced is larger than the bound.
  Json document = Json::parse(Export());
  for (int i = 0; i < 60; ++i) {
    document["users"].push_back({{"name", "user" + std::to_string(i)},
                                 {"full_name", std::string(100, 'x')},
                                 {"role", 3},
                                 {"enabled", true},
                                 {"password", "pw"},
                                 {"addresses", {{"mode", "allow"}, {"entries", Json::array()}}},
                                 {"reports", "all"}});
  }
  Ok({"import", Put(document)});
  for (auto& user : document["users"]) {
    // Picks out the 60 accounts added above, since the exported ones carry no password key. Their
    // old names alone, 60 times 100 characters, exceed the bound of 4096.
    if (user.contains("password")) user["full_name"] = std::string(100, 'y');
  }
  Ok({"import", Put(document)});
  Json history = History();
  ASSERT_EQ(history.size(), 1u);
  // The first import was revision 3 and this one is 4. The newest revision stays even when it is
  // over the bound by itself, and the ones before it go.
  EXPECT_EQ(history[0]["revision"], 4);
  EXPECT_EQ(history[0]["summary"], "изменено 60 учетных записей");
  // The next small write keeps both.
  Ok({"set", "ServerTCPPort=6113"});
  history = History();
  ASSERT_EQ(history.size(), 2u);
  // Revision 4 can still be restored even though nothing older is left. Going back to it undoes
  // just the last port change, from 6113 to 6112.
  ASSERT_EQ(Admin({"rollback", "4"}).code, ExitDone);
  EXPECT_EQ(LoadSettings().ServerTCPPort, 6112);
}

}  // namespace
