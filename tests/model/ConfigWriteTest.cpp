// The one write path: every front end's kind of change (the window's Save, one account, the
// settings, a whole configuration from elsewhere, a rollback's revision) against its outcomes:
// written with a revision, nothing to write, the page on view alone, refused by a rule, the store
// moved on. Where nothing may be written, the store's bytes are compared before and after.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountEdit.h"
#include "model/ConfigHistory.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "platform/Registry.h"
#include "support/StoreDump.h"
#include "support/TempRoot.h"

namespace {

// A configuration as a front end hands it over: the accounts and the settings.
struct Config {
  std::vector<TUserItem> users;
  GeneralSettings settings;
};

Config Stored() {
  Config config;
  config.users = {{"Administrator", "Администратор", "adm", 0, "", "", true},
                  {"ivan", "Иван", "ivan-pw", 2, "10.0.0.1", "1.2;", true}};
  config.settings.ServerTCPPort = 6110;
  config.settings.ClientTab = true;
  return config;
}

enum class Shape { WindowSave, Whole, WholeFromElsewhere, Settings, Account, Removal };

struct Case {
  const char* name;
  Shape shape;
  std::function<void(Config&)> edit;  // what the front end changes of the stored configuration
  WriteResult result;                 // or a refusal, when `refusal` is set
  const char* refusal = nullptr;      // a part of the refusal's message (UTF-8)
  bool stale = false;                 // the front end loaded a revision the store moved past
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

TUserItem& Ivan(Config& c) { return c.users[1]; }
TUserItem& Admin(Config& c) { return c.users[0]; }

const Case kCases[] = {
    {"SaveWithNoEdit", Shape::Whole, [](Config&) {}, WriteResult::Unchanged},
    {"SavePageOnViewOnly", Shape::Whole, [](Config& c) { c.settings.ClientTab = false; }, WriteResult::PageOnView},
    {"SavePortChanged", Shape::Whole, [](Config& c) { c.settings.ServerTCPPort = 6111; }, WriteResult::Written},
    {"SaveAccountAdded", Shape::Whole,
     [](Config& c) {
       c.users.push_back({"petr", "", "pw", 3, "", "", true});
     },
     WriteResult::Written},
    {"SaveAccountsReordered", Shape::Whole, [](Config& c) { std::swap(c.users[0], c.users[1]); }, WriteResult::Written},
    {"SaveStoreMovedOn", Shape::Whole, [](Config& c) { c.settings.ServerTCPPort = 6111; }, WriteResult::StoreMoved,
     nullptr, true},
    {"WindowSaveAdministratorDeleted", Shape::WindowSave, [](Config& c) { c.users.erase(c.users.begin()); },
     WriteResult::Written},
    {"WindowSavePageOnViewOnly", Shape::WindowSave, [](Config& c) { c.settings.ClientTab = false; },
     WriteResult::PageOnView},
    {"WindowSaveNoEdit", Shape::WindowSave, [](Config&) {}, WriteResult::Unchanged},
    {"WindowSaveAccountChanged", Shape::WindowSave, [](Config& c) { Ivan(c).UserType = 3; }, WriteResult::Written},
    {"WindowSaveAccountAdded", Shape::WindowSave,
     [](Config& c) {
       c.users.push_back({"petr", "", "pw", 3, "", "", true});
     },
     WriteResult::Written},
    {"WindowSaveAdministratorRole", Shape::WindowSave, [](Config& c) { Admin(c).UserType = 3; }, WriteResult::Unchanged,
     "Имя и права пользователя Administrator изменить нельзя"},
    {"WindowSaveDuplicateAdded", Shape::WindowSave,
     [](Config& c) {
       c.users.push_back({"petr", "", "pw", 3, "", "", true});
       c.users.push_back({"PETR", "", "pw", 3, "", "", true});
     },
     WriteResult::Unchanged, "уже есть в списке"},
    {"WindowSaveStoreMovedOn", Shape::WindowSave, [](Config& c) { Ivan(c).UserType = 3; }, WriteResult::StoreMoved,
     nullptr, true},
    {"WholeListAdministratorRemoved", Shape::Whole, [](Config& c) { c.users.erase(c.users.begin()); },
     WriteResult::Unchanged, "Пользователя Administrator удалить нельзя"},
    {"SaveAdministratorRole", Shape::Whole, [](Config& c) { Admin(c).UserType = 3; }, WriteResult::Unchanged,
     "Имя и права пользователя Administrator изменить нельзя"},
    {"SaveAdministratorRenamed", Shape::Whole, [](Config& c) { Admin(c).UserName = "ADMINISTRATOR"; },
     WriteResult::Unchanged, "Имя и права пользователя Administrator изменить нельзя"},
    {"SaveDuplicateName", Shape::Whole,
     [](Config& c) {
       c.users.push_back({"IVAN", "", "pw", 2, "", "", true});
     },
     WriteResult::Unchanged, "уже есть в списке"},
    {"SavePasswordWithEscape", Shape::Whole, [](Config& c) { Ivan(c).Password = "pw\x1b[2J"; }, WriteResult::Unchanged,
     "управляющий знак"},
    {"SaveAdministratorDisabledByAPerson", Shape::Whole, [](Config& c) { Admin(c).Enabled = false; },
     WriteResult::Written},
    {"SaveAdministratorPasswordByAPerson", Shape::Whole, [](Config& c) { Admin(c).Password = "new"; },
     WriteResult::Written},
    {"DocumentSameAsStored", Shape::WholeFromElsewhere, [](Config&) {}, WriteResult::Unchanged},
    {"DocumentAccountChanged", Shape::WholeFromElsewhere, [](Config& c) { Ivan(c).UserType = 3; },
     WriteResult::Written},
    {"DocumentWithoutAdministrator", Shape::WholeFromElsewhere, [](Config& c) { c.users.erase(c.users.begin()); },
     WriteResult::Unchanged, "нет учетной записи Administrator"},
    {"DocumentAdministratorPassword", Shape::WholeFromElsewhere, [](Config& c) { Admin(c).Password = "leaked"; },
     WriteResult::Unchanged, "пароль пользователя Administrator так не меняется"},
    {"DocumentAdministratorDisabled", Shape::WholeFromElsewhere, [](Config& c) { Admin(c).Enabled = false; },
     WriteResult::Unchanged, "остался бы отключен"},
    {"SettingsSame", Shape::Settings, [](Config&) {}, WriteResult::Unchanged},
    {"SettingsChanged", Shape::Settings, [](Config& c) { c.settings.UseDCOM = false; }, WriteResult::Written},
    {"SettingsOutOfRange", Shape::Settings, [](Config& c) { c.settings.PeriodAllSmena = 7; }, WriteResult::Unchanged,
     "PeriodAllSmena"},
    {"AccountSame", Shape::Account, [](Config&) {}, WriteResult::Unchanged},
    {"AccountChanged", Shape::Account, [](Config& c) { Ivan(c).FullName = "Иван Петров"; }, WriteResult::Written},
    {"AccountNulInFullName", Shape::Account, [](Config& c) { Ivan(c).FullName = std::string("Iv\0an", 5); },
     WriteResult::Unchanged, "знак NUL"},
    {"AdministratorAccountRole", Shape::Account, [](Config& c) { Ivan(c) = Admin(c), Ivan(c).UserType = 1; },
     WriteResult::Unchanged, "Имя и права пользователя Administrator изменить нельзя"},
    {"AccountRemoved", Shape::Removal, [](Config&) {}, WriteResult::Written},
    {"AdministratorRemovedInPlace", Shape::Removal, [](Config& c) { Ivan(c).UserName = "administrator"; },
     WriteResult::Unchanged, "Пользователя Administrator удалить нельзя"},
};

class ConfigWriteTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    store_ = OpenSystemStore(root_.Root());
    const Config stored = Stored();
    // Two revisions through the write path itself: a history to compare against.
    TUserListClass users;
    for (const TUserItem& user : stored.users) users.AddUser(TUserItem(user));
    ASSERT_EQ(SaveConfigurationAt(*store_, 0, users, stored.settings, ChangeSourceOf("window")).result,
              WriteResult::Written);
  }

  TempRoot root_;
  std::unique_ptr<Registry> store_;
};

TEST_P(ConfigWriteTest, DecidesAndWritesAsTheRulesSay) {
  const Case& c = GetParam();
  const Config stored = Stored();
  Config wanted = stored;
  c.edit(wanted);
  TUserListClass users;
  for (const TUserItem& user : wanted.users) users.AddUser(TUserItem(user));

  const StoreRevision before = ReadStoreRevision(*store_);
  const std::size_t revisionsBefore = ListRevisions(*store_).size();
  const std::string dumpBefore = StoreDump(root_.Root());
  const auto change = [&] {
    ConfigChange asked;
    switch (c.shape) {
      case Shape::WindowSave:
      case Shape::Whole:
      case Shape::WholeFromElsewhere:
        asked.users = &users;
        asked.settings = &wanted.settings;
        asked.fromElsewhere = c.shape == Shape::WholeFromElsewhere;
        asked.administratorMayGo = c.shape == Shape::WindowSave;
        // The window knows what it loaded: it writes what differs from that.
        if (c.shape == Shape::WindowSave) asked.storedUsers = &stored.users;
        break;
      case Shape::Settings: asked.settings = &wanted.settings; break;
      case Shape::Account: asked.account = &users.GetUser(1); break;
      case Shape::Removal: asked.removedAccount = users.GetUser(1).UserName; break;
    }
    return asked;
  };
  const WriteRequest request{.source = ChangeSourceOf("test"), .expected = c.stale ? before - 1 : before};

  if (c.refusal != nullptr) {
    try {
      WriteConfiguration(*store_, change, request);
      ADD_FAILURE() << "not refused";
    } catch (const AppError& error) {
      EXPECT_NE(cp1251::ToUtf8(error.Message()).find(c.refusal), std::string::npos) << cp1251::ToUtf8(error.Message());
    }
    EXPECT_EQ(StoreDump(root_.Root()), dumpBefore);
    return;
  }
  const WriteOutcome outcome = WriteConfiguration(*store_, change, request);
  EXPECT_EQ(outcome.result, c.result);
  const bool recorded = c.result == WriteResult::Written;
  EXPECT_EQ(outcome.revision, before + (recorded ? 1 : 0));
  EXPECT_EQ(ReadStoreRevision(*store_), before + (recorded ? 1 : 0));
  const auto revisions = ListRevisions(*store_);
  EXPECT_EQ(revisions.size(), revisionsBefore + (recorded ? 1 : 0));
  if (c.result == WriteResult::Unchanged || c.result == WriteResult::StoreMoved) {
    EXPECT_EQ(StoreDump(root_.Root()), dumpBefore);
    return;
  }
  // What is stored now is what the front end asked for, the page on view included.
  const StoredConfiguration now = LoadStoredConfiguration(*store_);
  if (change().users != nullptr) {
    std::vector<TUserItem> expected = SnapshotOf(users, wanted.settings).users;
    // An Administrator the window deleted is back at the next load, without a password.
    if (users.FindUser(std::string(AdministratorName)) == nullptr) {
      expected.push_back({"Administrator", "Administrator", "", 0, "", "", true});
    }
    EXPECT_EQ(now.snapshot.users, expected);
  }
  EXPECT_EQ(now.snapshot.settings.ClientTab, wanted.settings.ClientTab);
  // The history never carries the page on view.
  for (const SettingChange& setting : revisions.back().summary.settings) EXPECT_NE(setting.name, "ClientTab");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigWriteTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& testCase) {
                           return std::string(testCase.param.name);
                         });

// A dry run reads and checks, and says what would happen, writing nothing.
TEST(ConfigWriteDryRun, SaysWhatWouldBeWrittenAndWritesNothing) {
  TempRoot root;
  auto store = OpenSystemStore(root.Root());
  TUserListClass users;
  users.AddUser("Administrator", 0, "adm", "", "", "", true);
  ASSERT_EQ(SaveConfigurationAt(*store, 0, users, GeneralSettings{}, ChangeSourceOf("window")).result,
            WriteResult::Written);
  const std::string before = StoreDump(root.Root());
  GeneralSettings settings;
  settings.ServerTCPPort = 7000;
  const auto change = [&] {
    ConfigChange c;
    c.settings = &settings;
    return c;
  };
  EXPECT_EQ(
      WriteConfiguration(*store, change, {.source = ChangeSourceOf("test"), .expected = std::nullopt, .dryRun = true})
          .result,
      WriteResult::Written);
  EXPECT_EQ(StoreDump(root.Root()), before);
}

// The window's Save after a Save with the same configuration leaves no "ClientTab" noise: the
// page on view is written, no revision.
TEST(ConfigWritePageOnView, IsWrittenWithoutARevisionAndNeverShowsInTheHistory) {
  TempRoot root;
  auto store = OpenSystemStore(root.Root());
  TUserListClass users;
  users.AddUser("Administrator", 0, "adm", "", "", "", true);
  GeneralSettings settings;
  ASSERT_EQ(SaveConfigurationAt(*store, 0, users, settings, ChangeSourceOf("window")).result, WriteResult::Written);
  settings.ClientTab = !settings.ClientTab;
  settings.ServerTCPPort = 6200;
  const WriteOutcome both = SaveConfigurationAt(*store, 1, users, settings, ChangeSourceOf("window"));
  ASSERT_EQ(both.result, WriteResult::Written);
  const auto revisions = ListRevisions(*store);
  ASSERT_FALSE(revisions.empty());
  ASSERT_EQ(revisions.back().summary.settings.size(), 1u);
  EXPECT_EQ(revisions.back().summary.settings[0].name, "ServerTCPPort");
  EXPECT_EQ(LoadGeneralSettings(*store)->ClientTab, settings.ClientTab);
}

// What the accounts' keys hold, value by value in their order: what a reader of the store sees.
std::vector<std::string> AccountValues(Registry& store) {
  std::vector<std::string> values;
  for (const std::string_view path : {UsersKey, UsersInfoKey}) {
    const auto key = store.OpenKeyReadOnly(path);
    if (!key) continue;
    for (const std::string& name : store.GetValueNames(*key)) {
      const auto value = store.ReadValue(*key, name);
      values.push_back(std::string(path) + "|" + name + "|" + std::to_string(static_cast<int>(value->type)) + "|" +
                       value->data);
    }
  }
  return values;
}

// The window's Save writes the accounts that differ from what it loaded, one by one, where that
// leaves the store value for value as a full rewrite would; else it rewrites them all. Either
// way the accounts' keys end as a full rewrite leaves them.
TEST(ConfigWriteInPlace, LeavesTheStoreAsAFullRewriteWould) {
  struct Edit {
    const char* name;
    std::function<void(std::vector<TUserItem>&)> edit;
    bool inPlace;  // written account by account: the accounts' key is not made anew
  };
  const TUserItem added{"petr", "Пётр", "pw", 3, "", "NoAccess", true};
  for (const Edit& e : {
           Edit{"nothing", [](std::vector<TUserItem>&) {}, true},
           Edit{"one changed", [](std::vector<TUserItem>& u) { u[2].FullName = "x"; }, true},
           Edit{"one added", [&](std::vector<TUserItem>& u) { u.push_back(added); }, true},
           Edit{"one removed", [](std::vector<TUserItem>& u) { u.erase(u.begin() + 1); }, true},
           Edit{"changed, removed and added",
                [&](std::vector<TUserItem>& u) {
                  u[3].Enabled = false;
                  u.erase(u.begin() + 1);
                  u.push_back(added);
                },
                true},
           Edit{"renamed", [](std::vector<TUserItem>& u) { u[1].UserName = "ivan2"; }, false},
           Edit{"renamed in letter case", [](std::vector<TUserItem>& u) { u[1].UserName = "IVAN"; }, false},
           Edit{"reordered", [](std::vector<TUserItem>& u) { std::swap(u[1], u[2]); }, false},
           Edit{"added in the middle", [&](std::vector<TUserItem>& u) { u.insert(u.begin() + 1, added); }, false},
       }) {
    SCOPED_TRACE(e.name);
    std::vector<TUserItem> loaded = {{"Administrator", "Администратор", "adm", 0, "", "", true},
                                     {"ivan", "Иван", "ivan-pw", 2, "10.0.0.1", "1.2;", true},
                                     {"olga", "Ольга", "", 1, "", "NoAccess", false},
                                     {"semen", "Семён", "s", 3, "*.*.*.*;DENY", "", true}};
    std::vector<TUserItem> edited = loaded;
    e.edit(edited);
    TUserListClass before, after;
    for (const TUserItem& user : loaded) before.AddUser(TUserItem(user));
    for (const TUserItem& user : edited) after.AddUser(TUserItem(user));

    TempRoot inPlaceRoot, rewriteRoot;
    auto inPlace = OpenSystemStore(inPlaceRoot.Root());
    auto rewrite = OpenSystemStore(rewriteRoot.Root());
    for (Registry* store : {inPlace.get(), rewrite.get()}) {
      ASSERT_EQ(SaveConfigurationAt(*store, 0, before, GeneralSettings{}, ChangeSourceOf("window")).result,
                WriteResult::Written);
    }
    const auto usersKey = [](Registry& store) { return store.OpenKeyReadOnly(UsersKey)->id; };
    const auto keyBefore = usersKey(*inPlace);
    SaveConfigurationAt(*inPlace, 1, after, GeneralSettings{}, ChangeSourceOf("window"), nullptr, &loaded);
    ASSERT_TRUE(after.SaveToRegistry(*rewrite));
    EXPECT_EQ(AccountValues(*inPlace), AccountValues(*rewrite));
    // Only a store that commits writes whole takes accounts one by one.
    if (inPlace->CommitsWritesWhole()) {
      EXPECT_EQ(usersKey(*inPlace) == keyBefore, e.inPlace);
    }
    // The history knows what each write replaced, as for a full rewrite.
    EXPECT_EQ(ConfigurationAt(*inPlace, 1).users, loaded);
  }
}

}  // namespace
