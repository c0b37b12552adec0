// The whole configuration as a JSON document: export and import, their agreement with what the
// window saves and loads, and the import's refusal of bad documents.
#include <gmock/gmock.h>

#include <fstream>

#include "CliFixture.h"
#include "document/BadDocuments.h"
#include "document/ConfigDocument.h"
#include "model/PasswordCipher.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as written, so exports can be compared exactly. A file that cannot
// be opened reads as "", so the tests check the export's exit code before they read its result.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is complete on disk before the next command opens the file.
void WriteAll(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

class DocumentTest : public CliFixture {
 protected:
  // Makes the folder where the reload signal is written. No accounts are stored here: each test
  // fills the store itself or works on a fresh one.
  void SetUp() override { temp_.MakeWindowsDir(ServerDir); }

  // Saves accounts and settings as the window's Save does (the model code behind it).
  void SaveAsTheWindowDoes(const TUserListClass& users, const GeneralSettings& settings) {
    auto store = Store();
    // ASSERT needs a function returning void and leaves only this helper: after a failure the
    // calling test still goes on, already marked as failed.
    ASSERT_TRUE(users.SaveToRegistry(*store));
    ASSERT_TRUE(SaveGeneralSettings(*store, settings));
  }

  // The tests reach these accounts by position: 0 is the Administrator, 1 the operator, 2 guest, 3
  // all. A new account belongs at the end, and the checks on the count of four change with it. A
  // test that stores this list also sets adminPassword_ to "adm", the Administrator's password
  // here.
  static void AddVariedAccounts(TUserListClass& users) {
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    // The address text separates entries with ";", puts a description after "=" and ends with DENY
    // for a list of refused addresses. The password ends in a space, so trimming anywhere on the
    // way would show in the round trip.
    users.AddUser(Ansi("оператор"), 2, Ansi("пароль с пробелом "), Ansi("192.168.1.*=касса;fe80::1%4;DENY"),
                  Ansi("Иванов И. И."), "1.2;1.25;2.20;", false);
    users.AddUser("guest", 7, "", "", "", "NoAccess", true);  // a role outside the list is kept
    // An empty report list means all reports, while guest's "NoAccess" means none; the role of -1
    // covers a negative number.
    users.AddUser("all", -1, "x", "10.0.0.0/8", "All reports", "", true);
  }

  fs::path File(const char* name) const { return temp_.Dir() / name; }
};

TEST_F(DocumentTest, WindowSavesAndShowJsonReadsTheSame) {
  TUserListClass users;
  AddVariedAccounts(users);
  GeneralSettings settings;
  settings.ComputerName = Ansi("сервер");
  // Neither -1 nor 70000, which is above the highest TCP port 65535, is corrected on the way:
  // `show` has to give the stored numbers.
  settings.PeriodAllSmena = -1;
  settings.ServerTCPPort = 70000;
  settings.UseDCOM = false;
  SaveAsTheWindowDoes(users, settings);
  // The saved list has brought its own Administrator, so the commands from here on have to give
  // that account's password.
  adminPassword_ = "adm";

  const CliResult result = Admin({"show", "--json"});
  ASSERT_EQ(result.code, ExitDone) << result.err;
  const Json shown = Json::parse(result.out);
  // ClientTCPPort and the flags other than UseDCOM were not set above, so their defaults are
  // expected here.
  EXPECT_EQ(shown["settings"], Json::parse(R"({"RegRequest": true, "SvodnRep": true, "ComputerName": "сервер",
      "PeriodAllSmena": -1, "ServerTCPPort": 70000, "ClientTCPPort": 6110, "UseDCOM": false, "ClientTab": true})"));
  // Stops the test before the checks below index up to users[3].
  ASSERT_EQ(shown["users"].size(), 4u);
  // "…;DENY" comes out as the mode "deny" and is no entry of its own; an address without "=" gets
  // an empty description. Report numbers are strings: as a number, "2.20" would turn into 2.2 and
  // name another report.
  EXPECT_EQ(shown["users"][1], Json::parse(R"({"name": "оператор", "full_name": "Иванов И. И.", "role": 2,
      "enabled": false, "password_set": true,
      "addresses": {"mode": "deny", "entries": [{"pattern": "192.168.1.*", "description": "касса"},
                                                {"pattern": "fe80::1%4", "description": ""}]},
      "reports": ["1.2", "1.25", "2.20"]})"));
  EXPECT_EQ(shown["users"][2]["role"], 7);
  EXPECT_EQ(shown["users"][2]["reports"], "none");
  EXPECT_EQ(shown["users"][2]["password_set"], false);
  EXPECT_EQ(shown["users"][3]["reports"], "all");
  // The closing quote makes this look for a JSON string ending in "adm", which the Administrator's
  // password would be.
  EXPECT_EQ(result.out.find("adm\""), std::string::npos);  // no password in the output
}

TEST_F(DocumentTest, ImportedConfigurationLoadsInTheWindowAsGiven) {
  TUserListClass users;
  AddVariedAccounts(users);
  GeneralSettings settings;
  settings.ComputerName = Ansi("сервер");
  settings.ClientTab = false;
  // The document as another machine's export gives it.
  const std::string document = ExportDocument(settings, users);
  // The document was composed while the list still held "adm". Setting the password in the list
  // below alters only what the test expects, so an import that took the Administrator's password
  // from the document would fail the comparison.
  WriteAll(File("in.json"), document);
  // Only the Administrator's own password is not taken from a document: it keeps the stored one.
  users.GetUser(0).Password = adminPassword_;

  const CliResult result = Admin({"import", File("in.json").string()});
  ASSERT_EQ(result.code, ExitDone) << result.err;
  EXPECT_EQ(result.out, "Конфигурация загружена\n");
  EXPECT_TRUE(SignalWritten());

  const auto loaded = LoadUsers();
  // The loop below indexes both lists by the same number, so their lengths have to agree first.
  ASSERT_EQ(loaded->Count(), users.Count());
  for (int i = 0; i < users.Count(); ++i) {
    const TUserItem& a = users.GetUser(i);
    const TUserItem& b = loaded->GetUser(i);
    // Addresses and reports are compared as stored text. The import therefore has to compose from
    // the document's lists the very string the window would save, such as "1.2;1.25;2.20;" with
    // its last semicolon.
    EXPECT_EQ(std::tie(a.UserName, a.FullName, a.Password, a.UserType, a.AddrList, a.Reports, a.Enabled),
              std::tie(b.UserName, b.FullName, b.Password, b.UserType, b.AddrList, b.Reports, b.Enabled))
        << i;
  }
  EXPECT_EQ(LoadSettings(), settings);
}

TEST_F(DocumentTest, ExportImportExportGivesTheSameBytes) {
  TUserListClass users;
  AddVariedAccounts(users);
  SaveAsTheWindowDoes(users, GeneralSettings{});
  adminPassword_ = "adm";
  // An existing file is replaced whole.
  WriteAll(File("a.json"), std::string(10000, 'x'));
  const CliResult exported = Admin({"export", File("a.json").string()});
  ASSERT_EQ(exported.code, ExitDone) << exported.err;
  const std::string first = ReadAll(File("a.json"));
  // Without a file name the document goes to standard output, with no message around it: one extra
  // byte would fail this.
  EXPECT_EQ(Admin({"export"}).out, first);

  // Change the store, put the export back, export again.
  ASSERT_EQ(Admin({"set", "ServerTCPPort=1"}).code, ExitDone);
  // guest stood third of four. The import has to put it back in that place, not at the end, or the
  // last export would differ in its order.
  ASSERT_EQ(Admin({"user", "remove", "guest"}).code, ExitDone);
  ASSERT_EQ(Admin({"import", File("a.json").string()}).code, ExitDone);
  const CliResult again = Admin({"export"});
  ASSERT_EQ(again.code, ExitDone);
  EXPECT_EQ(again.out, first);
}

TEST_F(DocumentTest, ImportOfWhatIsStoredWritesNothing) {
  TUserListClass users;
  AddVariedAccounts(users);
  SaveAsTheWindowDoes(users, GeneralSettings{});
  adminPassword_ = "adm";
  ASSERT_EQ(Admin({"export", File("a.json").string()}).code, ExitDone);
  const std::string before = Dump();

  const CliResult result = Admin({"import", File("a.json").string(), "--json"});
  EXPECT_EQ(result.code, ExitDone);
  // The whole output is compared, so a script gets one compact line of JSON and no message beside
  // it.
  EXPECT_EQ(result.out, "{\"changed\":false,\"dry_run\":false}\n");
  EXPECT_EQ(Dump(), before);
  // The accounts were saved through the model, which leaves no signal, so one found here could
  // only come from the commands.
  EXPECT_FALSE(SignalWritten());
}

// Stores that differ from what a save writes. Where the configuration they hold in effect equals
// the document (what the window, `show` and the server read), the import writes nothing; where
// it differs (a name's letter case, the accounts' order), it writes, after which the store
// holds the document exactly.
struct StoreDifference {
  const char* name;
  // Alters the store after it has been exported. It must leave a visible trace in the dump, or the
  // test stops at its ASSERT_NE.
  std::function<void(Registry&)> poke;
  // True when the altered store loads as another configuration than the document: the import then
  // has to write. False when only the stored form differs: the import then has to leave that form
  // alone.
  bool differsInEffect;
};

class StoreDifferenceTest : public DocumentTest, public ::testing::WithParamInterface<StoreDifference> {};

// Exports a store, alters it behind the program's back and imports the export. The parameter
// decides which of two results is right; in both, a second import finds nothing to do.
TEST_P(StoreDifferenceTest, IsWrittenOnlyWhenItDiffersInEffect) {
  TUserListClass users;
  AddVariedAccounts(users);
  SaveAsTheWindowDoes(users, GeneralSettings{});
  adminPassword_ = "adm";
  ASSERT_EQ(Admin({"export", File("a.json").string()}).code, ExitDone);
  const std::string exact = Dump();
  // The store opened here is held only until the end of this statement, so the alteration is
  // finished before the dump and the next command read it.
  GetParam().poke(*Store());
  const std::string poked = Dump();
  ASSERT_NE(poked, exact);

  if (GetParam().differsInEffect) {
    EXPECT_EQ(Admin({"import", File("a.json").string()}).out, "Конфигурация загружена\n");
    // The document has been restored in full, letter case and order of accounts included, since
    // the new export has the same bytes.
    EXPECT_EQ(Admin({"export"}).out, ReadAll(File("a.json")));
  } else {
    EXPECT_EQ(Admin({"import", File("a.json").string()}).out, "Изменений нет\n");
    // Compared with the altered store, not with the exact one: the import must not tidy up a form
    // that loads the same.
    EXPECT_EQ(Dump(), poked);
    EXPECT_FALSE(SignalWritten());
  }
  EXPECT_EQ(Admin({"import", File("a.json").string()}).out, "Изменений нет\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreDifferenceTest,
    ::testing::Values(StoreDifference{"StrayValueAmongTheAccounts",
                                      [](Registry& r) { r.WriteString(*r.OpenKey(UsersInfoKey), "nobody$FIO", "x"); },
                                      false},
                      StoreDifference{"NameInOtherLetterCase",
                                      [](Registry& r) {
                                        TUserListClass users;
                                        users.LoadFromRegistry(r);
                                        // Goes through the model so that the whole account is
                                        // saved under the new spelling, not just one of its
                                        // values. Only letter case separates it from the
                                        // document's "guest", and that counts as a change.
                                        users.GetUser(2).UserName = "GUEST";
                                        users.SaveToRegistry(r);
                                      },
                                      true},
                      StoreDifference{"EnabledStoredAsFive",
                                      [](Registry& r) { r.WriteInteger(*r.OpenKey(UsersInfoKey), "guest$Enab", 5); },
                                      false},
                      StoreDifference{"ExpandStringForAText",
                                      [](Registry& r) {
                                        // The length 10 is the 9 letters of LOCALHOST and the
                                        // terminating null. Without it std::string would stop at
                                        // the null and leave it out of the value.
                                        r.WriteValue(*r.OpenKey(SettingsKey), "ComputerName",
                                                     RegValue{RegType::ExpandString, std::string("LOCALHOST\0", 10)});
                                      },
                                      false},
                      StoreDifference{"OrderOfTheAccounts",
                                      [](Registry& r) {
                                        TUserListClass users;
                                        users.LoadFromRegistry(r);
                                        // Swaps the operator and guest, leaving the Administrator
                                        // first; no account's own values change.
                                        std::swap(users.Items[1], users.Items[2]);
                                        users.SaveToRegistry(r);
                                      },
                                      true},
                      StoreDifference{"SettingsMissing",
                                      [](Registry& r) {
                                        // The accounts are read before the key is deleted and
                                        // saved again after it, so that whatever the deletion
                                        // takes with it, only the settings are lost.
                                        TUserListClass users;
                                        users.LoadFromRegistry(r);
                                        r.DeleteKey(SettingsKey);
                                        users.SaveToRegistry(r);
                                        // A single setting is written back, with its default
                                        // value. The others stay missing and load as their
                                        // defaults, which are what the document holds.
                                        r.WriteBool(*r.OpenKey(SettingsKey), "RegRequest", true);
                                      },
                                      false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(DocumentTest, ConfigurationInEffectImportedIntoAStoreWrittenByUserCommandsWritesNothing) {
  // The settings of a fresh store are implicit (their defaults), and so is its Administrator.
  ASSERT_EQ(Admin({"export", File("fresh.json").string()}).code, ExitDone);
  // Taken after the export, because a first command may itself create the settings key; from here
  // on only the import could change the dump.
  const std::string fresh = Dump();
  EXPECT_EQ(Admin({"import", File("fresh.json").string()}).out, "Изменений нет\n");
  EXPECT_EQ(Dump(), fresh);

  ASSERT_EQ(Admin({"user", "add", "ivan", "--role", "2", "--password-stdin"}, "pw\n").code, ExitDone);
  const CliResult shown = Admin({"show", "--json"});
  ASSERT_EQ(Admin({"export", File("a.json").string()}).code, ExitDone);
  // After `user add`, settings that may not be stored still have to be exported with the values
  // `show` gives.
  EXPECT_EQ(Json::parse(ReadAll(File("a.json")))["settings"], Json::parse(shown.out)["settings"]);
  // Clears any signal of the commands above, so that the check at the end speaks of the import
  // alone.
  RemoveSignal();
  const std::string before = Dump();
  EXPECT_EQ(Admin({"import", File("a.json").string()}).out, "Изменений нет\n");
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(SignalWritten());
}

TEST_F(DocumentTest, DryRunTellsAndWritesNothing) {
  ASSERT_EQ(Admin({"export", File("a.json").string()}).code, ExitDone);
  std::string text = ReadAll(File("a.json"));
  // Changes only the first 6110 in the text, so one setting differs. Were the number absent,
  // replace would throw and the test would fail here instead of importing an unchanged document.
  text.replace(text.find("6110"), 4, "6111");
  WriteAll(File("b.json"), text);
  const std::string before = Dump();
  const CliResult result = Admin({"import", "--dry-run", File("b.json").string()});
  EXPECT_EQ(result.code, ExitWouldChange);
  EXPECT_THAT(result.out, HasSubstr("Будут внесены изменения"));
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(SignalWritten());

  // The exit code alone tells a script: 3 while something would change, 0 once nothing would.
  const CliResult quiet = Admin({"--quiet", "import", "--dry-run", File("b.json").string()});
  EXPECT_EQ(quiet.code, ExitWouldChange);
  EXPECT_EQ(quiet.out, "");
  // The real import of the same file makes the change the dry runs only told of, so the next dry
  // run has to end with 0.
  ASSERT_EQ(Admin({"import", File("b.json").string()}).code, ExitDone);
  const CliResult same = Admin({"--quiet", "import", "--dry-run", File("b.json").string()});
  EXPECT_EQ(same.code, ExitDone);
  EXPECT_EQ(same.out, "");
}

// A store written by another program with values the window keeps but never composes: the export
// of it imports unchanged, and exports again to the same bytes.
TEST_F(DocumentTest, OddStoredValuesGoRoundTheDocument) {
  {
    auto store = Store();
    TUserListClass users;
    users.AddUser("Administrator", 7, "adm", "", "Administrator", "", true);  // a role outside the list
    // The doubled ";" is an empty entry that has to survive, and the full name is 1 MiB (1,048,576
    // letters) to show that length alone breaks neither export nor import.
    users.AddUser("long", 2, "", "10.0.0.1;;10.0.0.2;DENY", std::string(1024 * 1024, 'f'), "", true);
    // Two more odd entries: an empty one before the first ";", and "=x", a description without an
    // address.
    users.AddUser(Ansi("пустой"), -3, "", ";=x;127.0.0.1", "", "NoAccess", false);
    ASSERT_TRUE(users.SaveToRegistry(*store));
    const RegKey settings = *store->OpenKey(SettingsKey);
    store->WriteInteger(settings, "PeriodAllSmena", -1);
    // Written straight into the key, past the model's save, as another program would; the settings
    // not written here keep their defaults.
    store->WriteInteger(settings, "ServerTCPPort", -70000);
  }
  adminPassword_ = "adm";
  const CliResult exported = Admin({"export", File("odd.json").string()});
  ASSERT_EQ(exported.code, ExitDone) << exported.err;
  const std::string before = Dump();
  // The dry run comes first, while the store is certainly untouched; the real import then has to
  // give the same answer and code.
  for (const bool dryRun : {true, false}) {
    std::vector<std::string> args{"import", File("odd.json").string()};
    if (dryRun) args.push_back("--dry-run");
    const CliResult result = Admin(args);
    // Cuts the message shown on failure, since the document holds a name of a megabyte.
    EXPECT_EQ(result.code, ExitDone) << result.err.substr(0, 2000);
    EXPECT_EQ(result.out, "Изменений нет\n");
  }
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Admin({"export"}).out, ReadAll(File("odd.json")));
  EXPECT_EQ(LoadUsers()->GetUser(1).AddrList, "10.0.0.1;;10.0.0.2;DENY");
}

// ---- bad documents ----

using bad_documents::BadDocument;
using bad_documents::kGood;

class BadDocumentTest : public DocumentTest, public ::testing::WithParamInterface<BadDocument> {};

// Imports the bad document first as a dry run and then for real: the refusal has to be the same,
// with all the problems in one go instead of the first alone, and neither run may touch the store
// or signal the server.
TEST_P(BadDocumentTest, ListsEveryProblemAndWritesNothing) {
  WriteAll(File("bad.json"), GetParam().text());
  ASSERT_EQ(Admin({"show"}).code, ExitDone);  // the gate has created the settings key
  const std::string before = Dump();
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "--dry-run" : "for real");
    std::vector<std::string> args{"import", File("bad.json").string()};
    if (dryRun) args.push_back("--dry-run");
    const CliResult result = Admin(args);
    EXPECT_EQ(result.code, ExitRefused);
    for (const std::string& problem : GetParam().problems) {
      EXPECT_THAT(result.err, HasSubstr("varnelctl: " + problem));
    }
    // Each problem once, and the count says how many.
    std::size_t listed = 0;
    // A problem begins with its place in the document, as in "$.users[2]", so "varnelctl: $" marks
    // one problem and passes over the closing summary. Searching on from at + 1 keeps the same
    // match from being found again.
    for (std::size_t at = result.err.find("varnelctl: $"); at != std::string::npos;
         at = result.err.find("varnelctl: $", at + 1)) {
      ++listed;
    }
    // The loop above finds each expected problem; equal counts add that no other was listed and
    // none twice. A case with two problems needs two such lines and "ошибок: 2" in the summary.
    EXPECT_EQ(listed, GetParam().problems.size());
    EXPECT_THAT(result.err, HasSubstr("Документ не принят (ошибок: " + std::to_string(listed) + ")"));
    EXPECT_THAT(result.err, HasSubstr("); ничего не записано"));
    EXPECT_LT(result.err.size(), 4000u);  // no field's text is repeated back
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(SignalWritten());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDocumentTest, ::testing::ValuesIn(bad_documents::All()), bad_documents::CaseName);

// The counterpart of the refusals above: an import that turned down everything would pass many of
// their checks, but not this one.
TEST_F(DocumentTest, TheGoodDocumentOfTheBadCasesIsAccepted) {
  WriteAll(File("good.json"), kGood);
  const CliResult result = Admin({"import", File("good.json").string()});
  ASSERT_EQ(result.code, ExitDone) << result.err;
  // The stored forms differ: an address list gets no ";" at its end and no mode word when it
  // allows, while a report list closes each number with ";".
  EXPECT_EQ(LoadUsers()->GetUser(1).AddrList, "10.0.0.1");
  EXPECT_EQ(LoadUsers()->GetUser(1).Reports, "1.2;");
}

}  // namespace
