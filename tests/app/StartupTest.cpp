// The start-up checks and the Administrator login, in-process: the real sequence with its real
// password prompt, boxes answered in advance, the end of the process recorded.
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <fstream>

#include "FaultyRegistry.h"
#include "FormDriver.h"
#include "app/ProgramStart.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "platform/posix/SqliteRegistry.h"  // the locked store: another SQLite connection holds it
#include "support/PauseRecorder.h"

namespace {

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

}  // namespace

class StartupTest : public FormFixture {
 protected:
  // Starts the window with the boxes answered; whether the prompt was shown.
  bool StartWith(std::optional<QString> password, int boxes) {
    for (int i = 0; i < boxes; ++i) MessageBox::setNextAnswer(QMessageBox::Ok);
    bool prompted = false;
    form_ = Start(std::move(password), &prompted);
    EXPECT_EQ(MessageBox::history().size(), static_cast<std::size_t>(boxes));
    return prompted;
  }

  // The one box of a failed start-up.
  static MessageBox::Shown OnlyBox() {
    const auto& shown = MessageBox::history();
    return shown.size() == 1 ? shown[0] : MessageBox::Shown{};
  }

  std::unique_ptr<TWebConfigForm> form_;
  PauseRecorder pauses_;
};

struct LoginCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> accounts;  // stored before the start
  std::optional<QString> typed;                               // nothing: the prompt is cancelled
  bool prompted;
  QString box;  // the "Ошибка" box shown, empty for none
  bool passes;
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class LoginTest : public StartupTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, PassesOnlyWithTheAdministratorsExactPassword) {
  const LoginCase& c = GetParam();
  if (!c.accounts.empty()) StoreUsers(root_, c.accounts);
  EXPECT_EQ(StartWith(c.typed, c.box.isEmpty() ? 0 : 1), c.prompted);
  if (!c.box.isEmpty()) {
    const auto box = OnlyBox();
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_EQ(box.text, c.box);
  }
  EXPECT_EQ(exit_.Code(), c.passes ? -1 : 0);
  // A wrong password is answered only after the pause that makes guessing slow.
  EXPECT_EQ(pauses_.pauses.size(), c.box == QStringLiteral("Пароль неверный. Приложение будет закрыто!") ? 1u : 0u);
  for (const auto pause : pauses_.pauses) EXPECT_EQ(pause, WrongPasswordPause);
  if (c.passes) {
    // One row per account, in the order of the list, once the users page is opened.
    FindControl<QPushButton>(*form_, QStringLiteral("Button1"))->click();
    const auto* model = FindControl<QAbstractItemView>(*form_, QStringLiteral("UserListView"))->model();
    ASSERT_EQ(model->rowCount(), form_->Users.Count());
    for (int row = 0; row < model->rowCount(); ++row) {
      EXPECT_EQ(model->index(row, 0).data().toString(), FromAnsi(form_->Users.GetUser(row).UserName));
    }
  }
}

const QString kWrongPassword = QStringLiteral("Пароль неверный. Приложение будет закрыто!");

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginTest,
    ::testing::Values(
        LoginCase{"FirstStartEmptyPassword", {}, QString(), true, {}, true},
        LoginCase{
            "RightPassword", {{"ivan", "x"}, {"Administrator", "Secret1"}}, QStringLiteral("Secret1"), true, {}, true},
        LoginCase{"NameInCapitals", {{"ADMINISTRATOR", "Secret1"}}, QStringLiteral("Secret1"), true, {}, true},
        LoginCase{"NameInSmallLetters", {{"administrator", Ansi("Пароль")}}, QStringLiteral("Пароль"), true, {}, true},
        LoginCase{
            "OtherLetterCase", {{"Administrator", "Secret1"}}, QStringLiteral("secret1"), true, kWrongPassword, false},
        LoginCase{
            "TrailingBlank", {{"Administrator", "Secret1"}}, QStringLiteral("Secret1 "), true, kWrongPassword, false},
        LoginCase{"EmptyTypedForAPassword", {{"Administrator", "Secret1"}}, QString(), true, kWrongPassword, false},
        LoginCase{"Cancelled", {{"Administrator", "Secret1"}}, std::nullopt, true, {}, false},
        LoginCase{"PasswordIsTheSentinel",
                  {{"Administrator", "*qlxrt*"}},
                  QStringLiteral("*qlxrt*"),
                  false,
                  QStringLiteral("Ошибка с анализом паролей!"),
                  false}),
    [](const ::testing::TestParamInfo<LoginCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(StartupTest, ValueOfTheWrongTypeEndsTheStartUpWithTheStandardErrorDisplay) {
  // A text of more than 4 bytes does not fit a number before its type is looked at.
  const std::vector<std::pair<std::string, QString>> cases = {
      // The name ends with an apostrophe, so the display adds no full stop.
      {"61", QStringLiteral("Invalid data type for 'ServerTCPPort'")},
      {"6110", QStringLiteral("Failed to get data for 'ServerTCPPort'")},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    {
      auto store = OpenSystemStore(root_.Root());
      store->WriteString(*store->OpenKey(SettingsKey), "ServerTCPPort", text);
    }
    MessageBox::clearHistory();
    EXPECT_FALSE(StartWith(QString(), 1));
    EXPECT_EQ(OnlyBox().caption, ApplicationTitle());
    EXPECT_EQ(OnlyBox().text, message);
    EXPECT_EQ(exit_.Code(), 0);
  }
}

TEST_F(StartupTest, ErrorTextHoldingAZeroByteIsShownWhole) {
  // Another program stored an account whose name holds a zero byte, and a text as its role.
  const std::string name("iv\0an", 5);
  StoreUsers(root_, {{"Administrator", "Secret1"}, {name, "x"}});
  {
    auto store = OpenSystemStore(root_.Root());
    store->WriteString(*store->OpenKey(UsersInfoKey), name + "$Type", "1");
  }
  EXPECT_FALSE(StartWith(QStringLiteral("Secret1"), 1));
  EXPECT_EQ(OnlyBox().text, FromAnsi("Invalid data type for '" + name + "$Type'"));
  EXPECT_EQ(exit_.Code(), 0);
}

TEST_F(StartupTest, StoreFileThatIsNoStoreIsReportedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    QString words;
  };
  const std::vector<Case> cases = {
      {"PlainText", [](const auto& file) { WriteBytes(file, "HKEY_LOCAL_MACHINE\r\n[Software]\r\n"); },
       QStringLiteral("повреждён или не является хранилищем параметров")},
      {"DamagedDatabase",
       [](const auto& file) { WriteBytes(file, std::string("SQLite format 3") + '\0' + std::string(4080, '\x5a')); },
       QStringLiteral("повреждён или не является хранилищем параметров")},
      {"DamagedFirstPage",
       [](const auto& file) {
         {
           auto store = OpenSystemStore(MachineRoot(file.parent_path()));
           TUserListClass users;
           users.AddUser("Administrator", 0, "Secret1", "", "", "", true);
           users.AddUser("ivan", 0, "x", "", "", "", true);
           users.SaveToRegistry(*store);
         }
         std::string bytes = ReadBytes(file);
         bytes[103] = bytes[104] = '\0';  // the first page's cell count: the schema is hidden
         WriteBytes(file, bytes);
       },
       QStringLiteral("повреждено")},
      {"OtherTables",
       [](const auto& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE accounts (id INTEGER)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       QStringLiteral("не является хранилищем параметров")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    const auto file = root.Root().StoreFile();
    c.make(file);
    const std::string before = ReadBytes(file);
    MessageBox::clearHistory();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    bool prompted = false;
    TWebConfigForm form(PlatformServices{root.Root(), hosts_, processes_});
    const auto answer = AnswerPasswordPrompt(QString(), &prompted);
    form.show();
    EXPECT_FALSE(prompted);
    ASSERT_EQ(MessageBox::history().size(), 1U);
    EXPECT_EQ(MessageBox::history()[0].caption, ApplicationTitle());
    EXPECT_TRUE(MessageBox::history()[0].text.contains(c.words)) << MessageBox::history()[0].text.toStdString();
    EXPECT_EQ(exit_.Code(), 0);
    EXPECT_EQ(ReadBytes(file), before);
  }
}

TEST_F(StartupTest, SettingsKeyThatCannotBeOpenedForWritingEndsTheStartUpBeforeThePrompt) {
  StoreUsers(root_, {{"Administrator", "Secret1"}});
  openStore_ = RefusingToOpen(std::string(SettingsKey));
  EXPECT_FALSE(StartWith(QStringLiteral("Secret1"), 1));
  EXPECT_EQ(OnlyBox().caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(OnlyBox().icon, QMessageBox::Critical);
  EXPECT_EQ(OnlyBox().text, QStringLiteral("Ошибка чтения параметров реестра"));
  EXPECT_EQ(exit_.Code(), 0);
}

// The program begins reading the store before it makes its window. Whichever way the store is
// read, the start-up shows the same boxes in the same order, ends the same way and opens with the
// same accounts and settings.
TEST_F(StartupTest, ReadBegunBeforeTheWindowStartsItAsAReadWhenShown) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::optional<QString> typed;
    int boxes;
  };
  const auto storeSettings = [this] {
    StoreUsers(root_, {{"ivan", "x"}, {"Administrator", "Secret1"}});
    auto store = OpenSystemStore(root_.Root());
    store->WriteString(*store->OpenKey(SettingsKey), "ComputerName", Ansi("сервер-01"));
  };
  const std::vector<Case> cases = {
      {"Passes", storeSettings, QStringLiteral("Secret1"), 0},
      {"WrongPassword", storeSettings, QStringLiteral("secret1"), 1},
      {"ValueOfTheWrongType",
       [&] {
         storeSettings();
         auto store = OpenSystemStore(root_.Root());
         store->WriteString(*store->OpenKey(SettingsKey), "ServerTCPPort", "61");
       },
       QStringLiteral("Secret1"), 1},
      {"SettingsKeyRefused",
       [this] {
         StoreUsers(root_, {{"Administrator", "Secret1"}});
         openStore_ = RefusingToOpen(std::string(SettingsKey));
       },
       QStringLiteral("Secret1"), 1},
  };
  struct Outcome {
    bool prompted;
    std::vector<QString> boxes;
    int exitCode;
    int accounts;
    QString computerName;
    bool operator==(const Outcome&) const = default;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Outcome> outcomes;
    for (const bool ahead : {false, true}) {
      for (const auto& entry : std::filesystem::directory_iterator(root_.Dir())) std::filesystem::remove_all(entry);
      openStore_ = OpenSystemStore;
      readAhead_ = ahead;
      c.prepare();
      MessageBox::clearHistory();
      Outcome outcome{StartWith(c.typed, c.boxes),
                      {},
                      exit_.Code(),
                      form_->Users.Count(),
                      FindControl<QLineEdit>(*form_, QStringLiteral("edComputerName"))->text()};
      for (const auto& box : MessageBox::history()) outcome.boxes.push_back(box.text);
      form_.reset();
      outcomes.push_back(std::move(outcome));
    }
    EXPECT_TRUE(outcomes[0] == outcomes[1]) << outcomes[1].boxes.size() << " boxes read ahead";
    EXPECT_EQ(outcomes[1].exitCode, c.boxes == 0 ? -1 : 0);
    if (c.boxes == 0) {
      EXPECT_EQ(outcomes[1].accounts, 2);
      EXPECT_EQ(outcomes[1].computerName, QStringLiteral("сервер-01"));
    }
  }
}

// Another program holds the store's write lock, with a change not committed.
class LockedStoreTest : public StartupTest {
 protected:
  void Lock() {
    openStore_ = [](const MachineRoot& root) { return OpenMachineStore(root, std::chrono::milliseconds(50)); };
    ASSERT_EQ(sqlite3_open(root_.Root().StoreFile().c_str(), &other_), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other_, "BEGIN EXCLUSIVE; DELETE FROM registry_value", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_exec(other_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other_);
  }
  sqlite3* other_ = nullptr;
};

// The start-up only reads a store that has its settings key: it goes on at once with the
// committed accounts.
TEST_F(LockedStoreTest, IsReadByTheStartUp) {
  StoreUsers(root_, {{"Administrator", "Secret1"}, {"ivan", "x"}});
  Lock();
  EXPECT_TRUE(StartWith(QStringLiteral("Secret1"), 0));
  EXPECT_EQ(exit_.Code(), -1);
  EXPECT_EQ(form_->Users.Count(), 2);
}

// The settings key of a store that lacks it must be created: then the store is reported busy.
TEST_F(LockedStoreTest, IsReportedBusyWhereTheStartUpMustWrite) {
  OpenSystemStore(root_.Root());
  Lock();
  EXPECT_FALSE(StartWith(QStringLiteral("Secret1"), 1));
  EXPECT_EQ(OnlyBox().caption, ApplicationTitle());
  EXPECT_TRUE(OnlyBox().text.contains(QStringLiteral("занято другой программой"))) << OnlyBox().text.toStdString();
  EXPECT_EQ(exit_.Code(), 0);
}

// The icon the window carries is the program's icon as rendered from its drawing, pixel for
// pixel, in each of its sizes.
TEST(ProgramIconTest, CarriesTheRenderedIconInEverySize) {
  const QIcon icon = ProgramIcon();
  std::vector<int> sizes;
  for (const QSize& size : icon.availableSizes()) sizes.push_back(size.width());
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));
  for (const int size : sizes) {
    SCOPED_TRACE(size);
    const QImage rendered = QImage(QStringLiteral(VARNEL_ICON_DIR "/%1x%1/tarvexwebconfig.png").arg(size), "PNG")
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(rendered.isNull());
    EXPECT_TRUE(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) == rendered);
  }
}
