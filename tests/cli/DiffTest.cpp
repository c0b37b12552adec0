// `diff`: what an import of a document would change, told and nothing written; and the
// passwords of a document: left out by `export --without-passwords`, kept from the store when
// a document gives none, given in the clear, and never the Administrator's.
#include <gmock/gmock.h>

#include <fstream>

#include "CliFixture.h"
#include "document/ConfigDocument.h"
#include "model/PasswordCipher.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

class DiffTest : public CliFixture {
 protected:
  void SetUp() override {
    StoreThreeAccounts();
    RemoveSignal();
  }

  // The store's export without passwords, as JSON to edit.
  Json Exported() {
    const CliResult result = Admin({"export", "--without-passwords"});
    EXPECT_EQ(result.code, ExitDone) << result.err;
    return Json::parse(result.out);
  }

  std::string Put(const Json& document, const char* name = "doc.json") {
    const fs::path file = temp_.Dir() / name;
    std::ofstream(file, std::ios::binary) << document.dump(2);
    return file.string();
  }

  std::string Stored(const char* name) { return LoadUsers()->FindUser(name)->Password; }
};

TEST_F(DiffTest, TellsEachChangeAndWritesNothing) {
  Json document = Exported();
  document["settings"]["ComputerName"] = "станция-1";
  document["users"][1]["full_name"] = "Иван";
  document["users"][1]["password"] = "new-secret";
  document["users"].erase(2);
  document["users"].push_back({{"name", "kassir"},
                               {"full_name", ""},
                               {"role", 2},
                               {"enabled", true},
                               {"password", "kassir-secret"},
                               {"addresses", {{"mode", "allow"}, {"entries", Json::array()}}},
                               {"reports", "all"}});
  const std::string file = Put(document);
  const std::string before = Dump();

  const CliResult json = Admin({"diff", file, "--json"});
  EXPECT_EQ(json.code, ExitWouldChange) << json.err;
  EXPECT_EQ(Json::parse(json.out), Json::parse(R"({"changed": true,
      "settings": [{"name": "ComputerName", "before": "LOCALHOST", "after": "станция-1"}],
      "accounts": [
        {"name": "ivan", "change": "changed", "password": "changed",
         "fields": [{"field": "full_name", "before": "Ivan", "after": "Иван"}]},
        {"name": "guest", "change": "removed", "before": {"name": "guest", "full_name": "", "role": 3,
         "enabled": false, "password_set": false, "addresses": {"mode": "allow", "entries": []}, "reports": "none"}},
        {"name": "kassir", "change": "added", "after": {"name": "kassir", "full_name": "", "role": 2,
         "enabled": true, "password_set": true, "addresses": {"mode": "allow", "entries": []}, "reports": "all"}}],
      "order_changed": false})"));

  const CliResult text = Admin({"diff", file});
  EXPECT_EQ(text.code, ExitWouldChange);
  EXPECT_EQ(text.out,
            "Параметры:\n"
            "  Адрес сервера Varnel (ComputerName): «LOCALHOST» → «станция-1»\n"
            "Учетные записи:\n"
            "  Учетная запись «ivan» изменена\n"
            "    ФИО пользователя: «Ivan» → «Иван»\n"
            "    Пароль пользователя: изменен\n"
            "  Учетная запись «guest» удалена\n"
            "  Учетная запись «kassir» добавлена\n"
            "    ФИО пользователя: «»\n"
            "    Пароль пользователя: задан\n"
            "    Права пользователя: Оператор\n"
            "    IP-адреса: не ограничены\n"
            "    Разрешение на просмотр отчетов: НЕ НАСТРОЕНО (открыты все отчеты)\n"
            "    Обслуживание пользователя разрешено: да\n"
            "Импорт внесет изменения\n");
  for (const CliResult* result : {&json, &text}) {
    for (const char* secret : {"new-secret", "kassir-secret", "ivan-secret"}) {
      EXPECT_THAT(result->out + result->err, Not(HasSubstr(secret)));
    }
    EXPECT_THAT(result->out, Not(HasSubstr(EncodePassword("ivan", "new-secret"))));
  }
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(SignalWritten());

  // Imported, the document is what the store holds: nothing more to tell.
  ASSERT_EQ(Admin({"import", file}).code, ExitDone);
  EXPECT_EQ(Stored("ivan"), "new-secret");
  EXPECT_EQ(Stored("kassir"), "kassir-secret");
  const CliResult after = Admin({"diff", file});
  EXPECT_EQ(after.code, ExitDone);
  EXPECT_EQ(after.out, "Изменений нет\n");
}

TEST_F(DiffTest, DocumentWithoutPasswordsKeepsTheStoredOnes) {
  const Json document = Exported();
  const std::string text = document.dump();
  EXPECT_THAT(text, Not(HasSubstr("password_text")));
  EXPECT_THAT(text, Not(HasSubstr("password_set")));  // the document stays importable
  const std::string file = Put(document);

  // Passwords changed on the station since: the document leaves them as they are.
  ASSERT_EQ(Admin({"user", "passwd", "ivan", "--password-stdin"}, "changed-on-station\n").code, ExitDone);
  const std::string before = Dump();
  const CliResult diff = Admin({"diff", file});
  EXPECT_EQ(diff.code, ExitDone) << diff.err;
  EXPECT_EQ(diff.out, "Изменений нет\n");
  EXPECT_EQ(Admin({"import", file}).out, "Изменений нет\n");
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Stored("ivan"), "changed-on-station");
}

TEST_F(DiffTest, AdministratorPasswordIsNeverChangedByADocument) {
  Json document = Exported();
  document["users"][0]["password_text"] = EncodePassword("Administrator", "from-document");
  document["users"][1]["password"] = "ivan-secret";
  document["users"][2]["password"] = "";  // every account has one: import reads no stored account
  Json clear = Exported();
  clear["users"][0]["password"] = "from-document";
  for (const std::string& file : {Put(document, "a.json"), Put(clear, "b.json")}) {
    EXPECT_EQ(Admin({"diff", file}).code, ExitDone);
    EXPECT_EQ(Admin({"import", file}).code, ExitDone);
    EXPECT_EQ(Stored("Administrator"), "adm-secret");
  }
  // Its rotation stays the explicit one, the new password after the current one on standard input.
  ASSERT_EQ(Admin({"user", "passwd", "Administrator", "--password-stdin"}, "rotated\n").code, ExitDone);
  EXPECT_EQ(Stored("Administrator"), "rotated");
}

// A store that loads as the document but does not hold it in the same form: the configuration in
// effect is the document's, so neither diff nor import finds a change, and nothing is written.
TEST_F(DiffTest, StoredFormThatDiffersWithTheSameValuesIsNoChange) {
  const std::string file = Put(Exported());
  {
    const auto store = Store();
    store->WriteInteger(*store->OpenKey(UsersInfoKey), "ivan$Enab", 5);  // loads as enabled
  }
  const CliResult json = Admin({"diff", file, "--json"});
  EXPECT_EQ(json.code, ExitDone) << json.err;
  EXPECT_EQ(json.out, "{\"changed\":false,\"settings\":[],\"accounts\":[],\"order_changed\":false}\n");
  const CliResult imported = Admin({"import", file});
  ASSERT_EQ(imported.code, ExitDone);
  EXPECT_THAT(imported.out, HasSubstr("Изменений нет"));
  const auto store = Store();
  EXPECT_EQ(store->ReadInteger(*store->OpenKeyReadOnly(UsersInfoKey), "ivan$Enab"), 5);
}

TEST_F(DiffTest, DigitsNameARevisionAndAFileOfDigitsIsGivenWithItsFolder) {
  // Digits alone name a revision of the history, which holds revisions 0 and 1 here.
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, ExitDone);
  const CliResult revision = Admin({"diff", "12"});
  EXPECT_EQ(revision.code, ExitRefused);
  EXPECT_THAT(revision.err, HasSubstr("Ревизии 12 нет в истории"));

  Put(Exported(), "12");
  const fs::path cwd = fs::current_path();
  fs::current_path(temp_.Dir());
  const CliResult file = Admin({"diff", "./12"});
  fs::current_path(cwd);
  EXPECT_EQ(file.code, ExitDone) << file.err;
  EXPECT_EQ(file.out, "Изменений нет\n");
}

TEST_F(DiffTest, BadDocumentIsRefusedWithItsProblems) {
  Json document = Exported();
  document["users"][2]["name"] = "newcomer";  // a new account: the store has no password for it
  document["settings"]["ServerTCPPort"] = "6110";
  const CliResult result = Admin({"diff", Put(document), "--json"});
  EXPECT_EQ(result.code, ExitRefused);
  EXPECT_THAT(result.err, HasSubstr("$.settings.ServerTCPPort: ожидается целое число"));
  EXPECT_EQ(result.out, "");

  document["settings"]["ServerTCPPort"] = 6110;
  const CliResult newcomer = Admin({"diff", Put(document)});
  EXPECT_EQ(newcomer.code, ExitRefused);
  EXPECT_THAT(newcomer.err, HasSubstr("$.users[2]: новая учетная запись без пароля"));

  const CliResult wrong = Run({"--admin-password-stdin", "diff", Put(document)}, "wrong\n");
  EXPECT_EQ(wrong.code, ExitRefused);
  EXPECT_EQ(wrong.out, "");
}

}  // namespace
