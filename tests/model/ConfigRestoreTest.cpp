// Going back in the history: one revision undone on top of what later writes left, refused (by
// its conflicts) where a later write changed the same account or setting; the configuration after
// a revision restored; and the words the history and the merge show.
#include "model/ConfigRestore.h"

#include <gmock/gmock.h>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "model/ConfigWords.h"
#include "platform/PlatformServices.h"
#include "support/TempRoot.h"

namespace {

// Every test starts from a store holding the Administrator and "ivan", written through the normal
// write path, so there is already one revision before the test's own.
class ConfigRestoreTest : public ::testing::Test {
 protected:
  // Writes the store's configuration with `edit` applied, as the window's Save does.
  StoreRevision Write(const std::function<void(ConfigSnapshot&)>& edit) {
    // Loading just before the write supplies the current revision, so these writes are not refused
    // as stale, and each edit builds on what the previous one left.
    StoredConfiguration stored = LoadStoredConfiguration(*store_);
    edit(stored.snapshot);
    TUserListClass users;
    for (const TUserItem& user : stored.snapshot.users) users.AddUser(user);
    const WriteOutcome outcome =
        SaveConfigurationAt(*store_, stored.revision, users, stored.snapshot.settings, ChangeSourceOf("test"));
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which GoogleTest
    // allows only in functions returning void.
    EXPECT_EQ(outcome.result, WriteResult::Written);
    return outcome.revision;
  }
  // Matches the exact spelling and returns a reference into the snapshot, which an edit may change
  // in place. It lasts as long as the snapshot does and may dangle once accounts are added or
  // removed.
  static TUserItem& Find(ConfigSnapshot& snapshot, const std::string& name) {
    for (TUserItem& user : snapshot.users) {
      if (user.UserName == name) return user;
    }
    // Throwing names the absent account in the test's failure; there is no element a reference
    // could refer to.
    throw std::runtime_error("no account " + name);
  }
  // Reads the store anew at each call. Find takes a non-const reference, so a test keeps the
  // result in a variable before searching it.
  ConfigSnapshot Now() { return LoadStoredConfiguration(*store_).snapshot; }

  void SetUp() override {
    Write([](ConfigSnapshot& c) {
      // Drops whatever the load supplied, so the list is exactly the two accounts below.
      c.users.clear();
      c.users.push_back({});
      c.users.back().UserName = "Administrator";
      c.users.back().Password = "adm";
      c.users.back().Enabled = true;
      TUserItem ivan;
      ivan.UserName = "ivan";
      ivan.FullName = Ansi("Иван");
      ivan.Password = "1";
      // Role 2 is the one shown as "Оператор"; the tests change it to 1, "Старший оператор".
      ivan.UserType = 2;
      ivan.Enabled = true;
      c.users.push_back(ivan);
    });
  }

  // The directory is declared before the store because members are built in this order and
  // destroyed in reverse: the store is opened inside an existing directory and released before
  // that directory goes.
  TempRoot temp_;
  std::unique_ptr<Registry> store_ = OpenSystemStore(temp_.Root());
};

// Three independent writes: the first two are undone and the third must survive both undos.
TEST_F(ConfigRestoreTest, UndoTakesBackOneRevisionAndKeepsWhatLaterWritesDid) {
  const StoreRevision port = Write([](ConfigSnapshot& c) { c.settings.ServerTCPPort = 7001; });
  const StoreRevision role = Write([](ConfigSnapshot& c) { Find(c, "ivan").UserType = 1; });
  Write([](ConfigSnapshot& c) { c.settings.ClientTCPPort = 7002; });

  for (const StoreRevision revision : {port, role}) {
    // Planned inside the loop on purpose. Writing the first undo moves the store on, so a plan for
    // the second made beforehand would be refused.
    const UndoPlan undo = PlanRevisionUndo(*store_, revision);
    EXPECT_TRUE(undo.merge.Conflicts().empty());
    const WriteOutcome outcome = WriteRevisionUndo(*store_, undo, {.source = ChangeSourceOf("test")});
    EXPECT_EQ(outcome.result, WriteResult::Written);
  }
  ConfigSnapshot now = Now();
  // 6110 is the default port, in force before the first of the writes.
  EXPECT_EQ(now.settings.ServerTCPPort, 6110);
  EXPECT_EQ(now.settings.ClientTCPPort, 7002);
  EXPECT_EQ(Find(now, "ivan").UserType, 2);
  const auto revisions = ListRevisions(*store_);
  // An undo is itself a new revision at the end of the history, with a note naming the one it took
  // back; here the last is that of the role.
  EXPECT_EQ(revisions.back().summary.note, RevertNote(role));
}

// The full name goes from "Иван" to "Кассир Петрова" and then to "Кассир Сидорова". Undoing the
// first step would discard the second, so it needs a decision.
TEST_F(ConfigRestoreTest, UndoOfARevisionALaterWriteChangedAgainIsAConflict) {
  const StoreRevision added = Write([](ConfigSnapshot& c) {
    TUserItem racer;
    racer.UserName = "racer";
    racer.Password = "pw";
    racer.UserType = 3;
    c.users.push_back(racer);
  });
  const StoreRevision renamed = Write([](ConfigSnapshot& c) { Find(c, "ivan").FullName = Ansi("Кассир Петрова"); });
  Write([](ConfigSnapshot& c) { Find(c, "ivan").FullName = Ansi("Кассир Сидорова"); });

  UndoPlan undo = PlanRevisionUndo(*store_, renamed);
  ASSERT_EQ(undo.merge.Conflicts().size(), 1u);
  const auto& conflict = undo.merge.Conflicts()[0];
  // In an undo the merge's window side holds the value from before the revision, and the store
  // side what is stored now.
  EXPECT_EQ(conflict.windowText, Ansi("ФИО пользователя: «Иван»"));
  EXPECT_EQ(conflict.storeText, Ansi("ФИО пользователя: «Кассир Сидорова»"));
  ASSERT_TRUE(conflict.by.has_value());
  // The conflict names the write that got in the way, here the one directly after the rename.
  EXPECT_EQ(conflict.by->number, renamed + 1);
  EXPECT_THAT(UndoConflictsMessage(undo), ::testing::HasSubstr(Ansi("«Кассир Сидорова»")));

  // Settled for the undo, the account goes back to what it was before that revision; the
  // account added earlier stays.
  undo.merge.Conflicts()[0].choice = ConfigMerge::Side::Window;
  // With the conflict settled the same plan can be written, as nothing else has been written since
  // it was made.
  EXPECT_EQ(WriteRevisionUndo(*store_, undo, {.source = ChangeSourceOf("test")}).result, WriteResult::Written);
  ConfigSnapshot now = Now();
  EXPECT_EQ(Find(now, "ivan").FullName, Ansi("Иван"));
  EXPECT_EQ(Find(now, "racer").UserType, 3);

  // Undoing the addition removes the account again; the Administrator keeps its password.
  const UndoPlan removal = PlanRevisionUndo(*store_, added);
  // The later writes touched "ivan" and not "racer", so removing the added account meets no
  // conflict.
  EXPECT_TRUE(removal.merge.Conflicts().empty());
  EXPECT_EQ(WriteRevisionUndo(*store_, removal, {.source = ChangeSourceOf("test")}).result, WriteResult::Written);
  now = Now();
  // The Administrator and "ivan" are left.
  EXPECT_EQ(now.users.size(), 2u);
  EXPECT_EQ(Find(now, "Administrator").Password, "adm");
}

// The later write changes another setting and would merge without a conflict. The plan is refused
// all the same, because it is bound to the revision it was made at and has to be planned anew.
TEST_F(ConfigRestoreTest, UndoPlannedBeforeAnotherWriteWritesNothing) {
  const StoreRevision port = Write([](ConfigSnapshot& c) { c.settings.ServerTCPPort = 7001; });
  const UndoPlan undo = PlanRevisionUndo(*store_, port);
  Write([](ConfigSnapshot& c) { c.settings.ClientTCPPort = 7002; });
  EXPECT_EQ(WriteRevisionUndo(*store_, undo, {.source = ChangeSourceOf("test")}).result, WriteResult::StoreMoved);
  EXPECT_EQ(Now().settings.ServerTCPPort, 7001);
}

// The first revision has no earlier state to return to or compare with. Planning its undo throws,
// while asking for its changes gives an empty optional.
TEST_F(ConfigRestoreTest, TheOldestRevisionCannotBeUndoneNorDescribed) {
  const auto revisions = ListRevisions(*store_);
  // Fatal, because front() of an empty list is undefined.
  ASSERT_FALSE(revisions.empty());
  EXPECT_THROW(PlanRevisionUndo(*store_, revisions.front().number), AppError);
  EXPECT_FALSE(RevisionChanges(*store_, revisions.front().number).has_value());
}

TEST_F(ConfigRestoreTest, RevisionChangesAreInTheWindowsWords) {
  const StoreRevision revision = Write([](ConfigSnapshot& c) {
    TUserItem& ivan = Find(c, "ivan");
    ivan.UserType = 1;
    // Entries are separated by semicolons, text after "=" is a label for the address, and the
    // closing "DENY" turns the list into one of forbidden addresses. The label is in Cyrillic and
    // so needs Ansi; the rest is ASCII.
    ivan.AddrList = "10.0.0.1=" + Ansi("касса") + ";10.0.0.2;DENY";
    ivan.Reports = "NoAccess";
    c.settings.UseDCOM = false;
  });
  const auto changes = RevisionChanges(*store_, revision);
  ASSERT_TRUE(changes.has_value());
  // Four values changed but two entries result: one for the account, holding its three fields as
  // lines, and one for the setting.
  ASSERT_EQ(changes->size(), 2u);
  EXPECT_EQ((*changes)[0].title, Ansi("Учетная запись «ivan» изменена"));
  std::vector<std::string> lines;
  for (const FieldLine& line : (*changes)[0].lines) lines.push_back(FieldLineUtf8(line));
  // An empty address list reads as no restriction, and empty Reports as every report open;
  // "NoAccess" is the value that closes them all.
  EXPECT_THAT(lines, ::testing::ElementsAre("Права пользователя: Оператор → Старший оператор",
                                            "IP-адреса: не ограничены → только запрещенные: 10.0.0.1=касса; 10.0.0.2",
                                            "Разрешение на просмотр отчетов: НЕ НАСТРОЕНО (открыты все отчеты) → НЕТ "
                                            "(ни один отчет не открыт)"));
  // A setting carries both its values in the title itself.
  EXPECT_EQ(ChangeTitleUtf8((*changes)[1]), "Подключаться к серверу Varnel: через DCOM → через TCP/IP");
  // The stored summary names the account without its fields; the longer form below adds them in
  // brackets.
  EXPECT_EQ(RevisionSummaryUtf8(ListRevisions(*store_).back().summary),
            "изменена учетная запись «ivan»; Подключаться к серверу Varnel: через DCOM → через TCP/IP");
  // The history's lists name the fields, read in one walk back.
  const auto oneLine = RevisionLinesUtf8(*store_);
  // Fatal, since at() below would throw for an absent revision.
  ASSERT_TRUE(oneLine.contains(revision));
  EXPECT_EQ(oneLine.at(revision),
            "изменена учетная запись «ivan» (Права пользователя, IP-адреса, Разрешение на просмотр отчетов); "
            "Подключаться к серверу Varnel: через DCOM → через TCP/IP");
  // The oldest revision gets no line, having nothing before it to compare with.
  EXPECT_FALSE(oneLine.contains(ListRevisions(*store_).front().number));
}

// Restoring returns to the state the revision left, port 7001, where undoing it would go back to
// 6110.
TEST_F(ConfigRestoreTest, RestoreGivesTheConfigurationAfterTheRevision) {
  const StoreRevision port = Write([](ConfigSnapshot& c) { c.settings.ServerTCPPort = 7001; });
  Write([](ConfigSnapshot& c) {
    c.settings.ServerTCPPort = 7005;
    // Changed after the revision being restored, so the stored history and the current password
    // disagree and the test can tell which one wins.
    Find(c, "Administrator").Password = "new";
  });
  EXPECT_EQ(RestoreRevision(*store_, port, {.source = ChangeSourceOf("test")}).result, WriteResult::Written);
  ConfigSnapshot now = Now();
  EXPECT_EQ(now.settings.ServerTCPPort, 7001);
  // A password that was replaced is never brought back.
  EXPECT_EQ(Find(now, "Administrator").Password, "new");
  // Going back adds a revision with its own note, which differs in kind from that of an undo.
  EXPECT_EQ(ListRevisions(*store_).back().summary.note, RollbackNote(port));
}

}  // namespace
