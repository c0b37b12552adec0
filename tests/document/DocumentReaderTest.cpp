// The configuration document on its own: what the export writes reads back as the same
// configuration, and the reader lists every problem of a bad document with its path.
#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "common/Cp1251.h"
#include "document/BadDocuments.h"
#include "document/ConfigDocument.h"
#include "document/ConfigDocumentReader.h"
#include "document/DocumentDiff.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"

namespace {

using ::testing::HasSubstr;

// The problems of a document as `import` lists them, one "path: message" a line (UTF-8): the
// reader's, then, when it found none, those of completing it from the stored accounts.
std::string ProblemsOf(std::string_view text, const TUserListClass& stored) {
  ImportedConfiguration document = ReadImportDocument(text, &stored);
  if (document.problems.empty()) KeepStoredPasswords(document, stored);
  std::string lines;
  for (const DocumentProblem& problem : document.problems) {
    lines += cp1251::ToUtf8(problem.path + ": " + problem.message) + "\n";
  }
  return lines;
}

class DocumentReaderTest : public ::testing::Test {
 protected:
  DocumentReaderTest() { stored_.AddUser("Administrator", 0, "", "", "Administrator", "", true); }

  ReportCatalogueScope catalogue_;
  TUserListClass stored_;  // a fresh station's: the Administrator alone, without a password
};

class BadDocumentReaderTest : public DocumentReaderTest,
                              public ::testing::WithParamInterface<bad_documents::BadDocument> {};

TEST_P(BadDocumentReaderTest, ListsEveryProblemOnceWithItsPath) {
  const std::string problems = ProblemsOf(GetParam().text(), stored_);
  for (const std::string& problem : GetParam().problems) EXPECT_THAT(problems, HasSubstr(problem));
  std::size_t listed = 0;
  for (std::size_t at = problems.find('\n'); at != std::string::npos; at = problems.find('\n', at + 1)) ++listed;
  EXPECT_EQ(listed, GetParam().problems.size()) << problems.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadDocumentReaderTest, ::testing::ValuesIn(bad_documents::All()),
                         bad_documents::CaseName);

TEST_F(DocumentReaderTest, TheGoodDocumentOfTheBadCasesIsRead) {
  const ImportedConfiguration document = ReadImportDocument(bad_documents::kGood, &stored_);
  ASSERT_TRUE(document.problems.empty()) << document.problems.front().path;
  ASSERT_EQ(document.users->Count(), 2);
  EXPECT_EQ(document.users->GetUser(1).AddrList, "10.0.0.1");
  EXPECT_EQ(document.users->GetUser(1).Reports, "1.2;");
}

// Accounts the window keeps but never composes, and settings outside their lists, as another
// program may have stored them: the export reads back as the same configuration and, read
// against it, writes the same bytes again.
TEST_F(DocumentReaderTest, ExportReadsBackAsTheSameConfiguration) {
  TUserListClass users;
  users.AddUser("Administrator", 7, "adm", "", "Administrator", "", true);
  users.AddUser(Ansi("оператор"), 2, Ansi("пароль с пробелом "), Ansi("192.168.1.*=касса;fe80::1%4;DENY"),
                Ansi("Иванов И. И."), "1.2;1.25;2.20;", false);
  users.AddUser("long", 2, "", "10.0.0.1;;10.0.0.2;DENY", std::string(100000, 'f'), "", true);
  users.AddUser(Ansi("пустой"), -3, "", ";=x;127.0.0.1", "", "NoAccess", false);
  users.AddUser("all", -1, "x", "10.0.0.0/8", "All reports", "", true);
  GeneralSettings settings;
  settings.ComputerName = Ansi("сервер");
  settings.PeriodAllSmena = -1;
  settings.ServerTCPPort = -70000;
  settings.ClientTab = false;

  const std::string exported = ExportDocument(settings, users);
  const ImportedConfiguration read = ReadImportDocument(exported, &users);
  ASSERT_TRUE(read.problems.empty()) << read.problems.front().path << ": " << read.problems.front().message;
  EXPECT_EQ(read.settings, settings);
  EXPECT_TRUE(SameAccounts(*read.users, users));
  EXPECT_EQ(read.users->GetUser(2).AddrList, "10.0.0.1;;10.0.0.2;DENY");
  EXPECT_EQ(ExportDocument(read.settings, *read.users), exported);
}

// The documents are written one account at a time; each is laid out exactly as the JSON library
// dumps the whole document (read back and dumped again, it gives the same bytes): with passwords,
// without, and `show --json`'s compact line, for one account and for several with quotes,
// control characters and Cyrillic in their texts.
TEST_F(DocumentReaderTest, DocumentsWrittenByAccountAreTheLibrarysLayout) {
  TUserListClass several;
  several.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  several.AddUser(Ansi("опер\"атор"), 2, "p\x01w", Ansi("192.168.1.*=касса;10.0.0.1;DENY"), "tab\there\r\n", "1.2;",
                  false);
  several.AddUser("none", -1, "", "", "", "NoAccess", true);
  GeneralSettings settings;
  settings.ComputerName = Ansi("сервер \\ \"x\"");
  for (const TUserListClass* users : {&stored_, &several}) {
    for (const bool withPasswords : {true, false}) {
      const std::string exported = ExportDocument(settings, *users, withPasswords);
      EXPECT_EQ(Json::parse(exported).dump(2) + "\n", exported);
      EXPECT_EQ(exported.find("password_text") != std::string::npos, withPasswords);
    }
    std::ostringstream shown;
    WriteShowDocument(settings, *users, shown);
    EXPECT_EQ(shown.str(), ShowDocument(settings, *users).dump());
    EXPECT_EQ(Json::parse(shown.str())["users"].size(), static_cast<std::size_t>(users->Count()));
  }
}

// Accounts compared as an import compares the document's with the stored ones: every field, an
// address list and a report access by what they mean.
struct AccountPair {
  const char* name;
  std::function<void(TUserItem&)> change;
  bool same;
};

class SameAccountsTest : public DocumentReaderTest, public ::testing::WithParamInterface<AccountPair> {};

TEST_P(SameAccountsTest, ComparesEveryFieldByWhatItMeans) {
  TUserListClass a;
  TUserListClass b;
  for (TUserListClass* users : {&a, &b}) {
    users->AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users->AddUser("ivan", 2, "secret", "10.0.0.1=pc;10.0.0.2", Ansi("Иван"), "1.2;2.20;", true);
  }
  GetParam().change(b.GetUser(1));
  EXPECT_EQ(SameAccounts(a, b), GetParam().same);
  EXPECT_EQ(SameAccounts(b, a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameAccountsTest,
    ::testing::Values(
        AccountPair{"Unchanged", [](TUserItem&) {}, true},
        AccountPair{"NameInOtherLetterCase", [](TUserItem& u) { u.UserName = "IVAN"; }, false},
        AccountPair{"FullName", [](TUserItem& u) { u.FullName = "Ivan"; }, false},
        AccountPair{"Password", [](TUserItem& u) { u.Password = "other"; }, false},
        AccountPair{"Role", [](TUserItem& u) { u.UserType = 3; }, false},
        AccountPair{"Disabled", [](TUserItem& u) { u.Enabled = false; }, false},
        AccountPair{"AddressesDenied", [](TUserItem& u) { u.AddrList += ";DENY"; }, false},
        AccountPair{"AddressesReordered", [](TUserItem& u) { u.AddrList = "10.0.0.2;10.0.0.1=pc"; }, false},
        AccountPair{"ReportsInAnotherForm", [](TUserItem& u) { u.Reports = "2.20\r\n1.2\r\n"; }, true},
        AccountPair{"ReportsWithAnIdentifierOfNoReport", [](TUserItem& u) { u.Reports = "9.9;1.2;2.20;"; }, true},
        AccountPair{"ReportsOtherThanTheSame", [](TUserItem& u) { u.Reports = "1.2;"; }, false},
        AccountPair{"AllReportsForTheSameList", [](TUserItem& u) { u.Reports = ""; }, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
