// The main window after a passed start-up: the settings it loads, Save and its failures, the
// users tab, Escape, the saved notice, closing, and the frame's layout.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <map>

#include "FaultyRegistry.h"
#include "FormDriver.h"
#include "app/ClickLabel.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "model/ConfigHistory.h"
#include "model/GeneralSettings.h"
#include "platform/SystemAccount.h"
#include "platform/SystemWords.h"
#include "support/GuiDriver.h"

namespace {

// Compared as a whole vector with the names found under the settings key, so a missing, extra or
// reordered name fails a test. A setting added to Save needs its name here, at the place where it
// is written.
const std::vector<std::string> kEightValues = {"RegRequest",    "SvodnRep",      "ComputerName", "PeriodAllSmena",
                                               "ServerTCPPort", "ClientTCPPort", "UseDCOM",      "ClientTab"};

// Builds the bytes of a stored number, lowest byte first: 6110 is 0x17DE and gives DE 17 00 00.
// The cast to unsigned comes before the shift so that a negative number gives its plain bit
// pattern, as -1 gives four FF bytes.
std::string DWord(std::int32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
  return data;
}

}  // namespace

// Starts the window on a temporary store and looks at that store from outside. Each helper opens
// the store anew instead of asking the window, so a check sees what was really written. Values
// meant to be loaded must be stored before StartPassed, because the window reads its settings
// while starting.
class WebConfigFormTest : public FormFixture {
 protected:
  // Also used on a store that has no settings key yet: the result of OpenKey is used without a
  // check, so a store that refuses the key must not be given to this helper.
  void StoreInteger(std::string_view name, std::int32_t value) {
    auto store = OpenSystemStore(root_.Root());
    store->WriteInteger(*store->OpenKey(SettingsKey), name, value);
  }
  // The value is taken as code page 1251 bytes, so callers pass Cyrillic text through Ansi first.
  void StoreString(std::string_view name, std::string_view value) {
    auto store = OpenSystemStore(root_.Root());
    store->WriteString(*store->OpenKey(SettingsKey), name, value);
  }
  // Gives the raw type and bytes, for checks that must see the terminating zero or tell a number
  // from a text. The key is opened read-only, and a missing key gives nothing, just as a missing
  // value does.
  std::optional<RegValue> Stored(std::string_view keyPath, std::string_view name) {
    auto store = OpenSystemStore(root_.Root());
    const auto key = store->OpenKeyReadOnly(keyPath);
    return key ? store->ReadValue(*key, name) : std::nullopt;
  }
  // An empty result equals no number, so comparing it with 0 also fails when the value is absent;
  // a check for a stored 0 needs no separate test that the value exists.
  std::optional<std::int32_t> StoredInteger(std::string_view name) {
    auto store = OpenSystemStore(root_.Root());
    const auto key = store->OpenKeyReadOnly(SettingsKey);
    return key ? store->TryReadInteger(*key, name) : std::nullopt;
  }
  // A missing key and a key without values both give an empty list. Where the difference matters,
  // the key has to be checked on its own, as the first-save test does.
  std::vector<std::string> StoredNames(std::string_view keyPath) {
    auto store = OpenSystemStore(root_.Root());
    const auto key = store->OpenKeyReadOnly(keyPath);
    return key ? store->GetValueNames(*key) : std::vector<std::string>{};
  }

  // Types an empty password, which passes as long as the store has no Administrator or one with an
  // empty password. A test that stores a password for that account cannot start this way. The exit
  // code -1 means that no end of the program was recorded.
  std::unique_ptr<TWebConfigForm> StartPassed() {
    auto form = Start(QString());
    EXPECT_EQ(exit_.Code(), -1);
    return form;
  }

  // click() runs the handler before it returns, so the store, the notice and the boxes can be
  // checked on the next line.
  static void Save(const TWebConfigForm& form) { FindControl<QPushButton>(form, "SaveBtn")->click(); }

  // Presses Save expecting the standard error display; the text it showed.
  static QString SaveRefused(const TWebConfigForm& form) {
    // Boxes left from an earlier press would spoil the count below, so the history is cleared
    // first. The answer must be set before the press, because the box appears while Save is still
    // running.
    MessageBox::clearHistory();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    Save(form);
    const auto& shown = MessageBox::history();
    // Leaves before shown[0] is read from a list that may be empty. ADD_FAILURE is used because
    // the ASSERT macros return nothing and cannot stand in a function that returns a text.
    if (shown.size() != 1) {
      ADD_FAILURE() << "boxes shown: " << shown.size();
      return {};
    }
    EXPECT_EQ(shown[0].caption, ApplicationTitle());
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].buttons, QMessageBox::Ok);
    return shown[0].text;
  }

  // The users page is made when the operator first opens it (Button1); the page on view stays.
  static void OpenUserEditor(const TWebConfigForm& form, const QString& userName) {
    // Button1 brings the users page to the front, so the page on view is remembered before the
    // click and put back after it. The click must also come before the name field is filled, since
    // the contents of the page are made by it.
    auto* pages = FindControl<QTabWidget>(form, "PageControl1");
    const int onView = pages->currentIndex();
    FindControl<QPushButton>(form, "Button1")->click();
    pages->setCurrentIndex(onView);
    FindControl<QLineEdit>(form, "edUserName")->setText(userName);
    // Shows the panel directly, without choosing an account or pressing an editing button. Save
    // and Escape treat the visible panel as an open editor, and Save takes the name for its
    // message from the field filled above.
    FindControl<QWidget>(form, "panEditUser")->setVisible(true);
  }
};

// The defaults live only in the window until the first Save. The first half checks them on the
// controls with nothing stored; the second checks that Save writes them all, even though the
// operator changed nothing.
TEST_F(WebConfigFormTest, EmptyStoreOpensWithDefaultsAndFirstSaveWritesTheEightValuesInOrder) {
  const auto form = StartPassed();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Tarvex Varnel: программа конфигурации"));
  EXPECT_GE(form->minimumWidth(), 630);
  EXPECT_GE(form->minimumHeight(), 500);
  EXPECT_TRUE(FindControl<QCheckBox>(*form, "cbRegRequest")->isChecked());
  EXPECT_TRUE(FindControl<QCheckBox>(*form, "cbSvodnRep")->isChecked());
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edComputerName")->text(), QStringLiteral("LOCALHOST"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("6110"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edClientTCPPort")->text(), QStringLiteral("6110"));
  // The option number runs opposite to the stored one: option 0 is DCOM and is stored as UseDCOM
  // 1, option 1 is TCP/IP and is stored as 0. The client port belongs to TCP/IP, so it is disabled
  // here.
  EXPECT_TRUE(FindControl<QRadioButton>(*form, "rbUseDCOM_0")->isChecked());
  EXPECT_FALSE(FindControl<QLineEdit>(*form, "edClientTCPPort")->isEnabled());
  EXPECT_TRUE(FindControl<QRadioButton>(*form, "rbPeriodAllSmena_0")->isChecked());
  const auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  // ClientTab is reversed in the same way: 1 stands for the client page, TabSheet1, and 0 for the
  // server page, TabSheet2.
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
  // The page widget exists and has its place among the tabs from the start; only its tab is hidden
  // until Button1 is pressed.
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(FindControl<QWidget>(*form, "tsUserList"))));
  // isHidden looks at the label's own state. isVisible would also be false because of a hidden
  // parent and would prove less.
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  // The start-up created the settings key, with nothing in it.
  EXPECT_TRUE(OpenSystemStore(root_.Root())->OpenKeyReadOnly(SettingsKey).has_value());
  EXPECT_TRUE(StoredNames(SettingsKey).empty());

  Save(*form);
  EXPECT_TRUE(MessageBox::history().empty());
  EXPECT_EQ(StoredNames(SettingsKey), kEightValues);
  // Type and bytes are both compared. The text needs its length given, 9 letters and the
  // terminating zero making 10, because a string built from the bare literal would end before the
  // zero.
  const std::vector<std::pair<std::string, RegValue>> expected = {
      {"RegRequest", {RegType::DWord, DWord(1)}},
      {"SvodnRep", {RegType::DWord, DWord(1)}},
      {"ComputerName", {RegType::String, std::string("LOCALHOST\0", 10)}},
      {"PeriodAllSmena", {RegType::DWord, DWord(0)}},
      {"ServerTCPPort", {RegType::DWord, DWord(6110)}},
      {"ClientTCPPort", {RegType::DWord, DWord(6110)}},
      {"UseDCOM", {RegType::DWord, DWord(1)}},
      {"ClientTab", {RegType::DWord, DWord(1)}},
  };
  for (const auto& [name, value] : expected) {
    const auto stored = Stored(SettingsKey, name);
    // Stops here when the value is missing, since the next lines look inside it.
    ASSERT_TRUE(stored.has_value()) << name;
    EXPECT_EQ(stored->type, value.type) << name;
    EXPECT_EQ(stored->data, value.data) << name;
  }
  // Save writes the accounts together with the settings, so the built-in Administrator is now
  // stored although no account was there at the start.
  EXPECT_EQ(StoredNames(UsersKey), std::vector<std::string>{"Administrator"});
  // The users page, once opened, has one row per account: the built-in Administrator.
  FindControl<QPushButton>(*form, "Button1")->click();
  EXPECT_EQ(FindControl<QAbstractItemView>(*form, "UserListView")->model()->rowCount(), 1);
}

// Uses numbers outside the usual ones to show what the window keeps and what it reduces. Port
// texts come back as the same numbers, 0 and 70000 included, while a check box can only give 0 or
// 1.
TEST_F(WebConfigFormTest, StoredValuesAreShownAndSavedBackUnchanged) {
  StoreInteger("RegRequest", 0);
  StoreInteger("SvodnRep", 5);
  StoreString("ComputerName", Ansi("сервер-01"));
  StoreInteger("ServerTCPPort", 0);
  StoreInteger("ClientTCPPort", 70000);
  StoreInteger("UseDCOM", 0);
  StoreInteger("ClientTab", 0);
  const auto form = StartPassed();
  EXPECT_FALSE(FindControl<QCheckBox>(*form, "cbRegRequest")->isChecked());
  // The stored 5 ticks the box. The box remembers only that it is ticked, so Save further down
  // writes 1 in place of the 5.
  EXPECT_TRUE(FindControl<QCheckBox>(*form, "cbSvodnRep")->isChecked());
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edComputerName")->text(), QStringLiteral("сервер-01"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("0"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edClientTCPPort")->text(), QStringLiteral("70000"));
  EXPECT_TRUE(FindControl<QRadioButton>(*form, "rbUseDCOM_1")->isChecked());
  EXPECT_TRUE(FindControl<QLineEdit>(*form, "edClientTCPPort")->isEnabled());
  EXPECT_EQ(FindControl<QTabWidget>(*form, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));

  Save(*form);
  EXPECT_EQ(StoredInteger("RegRequest"), 0);
  EXPECT_EQ(StoredInteger("SvodnRep"), 1);
  // The name is 9 bytes in code page 1251, one for each character, and is stored with a
  // terminating zero after them.
  EXPECT_EQ(Stored(SettingsKey, "ComputerName")->data, Ansi("сервер-01") + '\0');
  EXPECT_EQ(StoredInteger("ServerTCPPort"), 0);
  EXPECT_EQ(StoredInteger("ClientTCPPort"), 70000);
  EXPECT_EQ(StoredInteger("UseDCOM"), 0);
  EXPECT_EQ(StoredInteger("ClientTab"), 0);

  // Selecting DCOM disables the client port field and keeps its text.
  FindControl<QRadioButton>(*form, "rbUseDCOM_0")->click();
  EXPECT_FALSE(FindControl<QLineEdit>(*form, "edClientTCPPort")->isEnabled());
  // The kept text still matters while the field is disabled, because Save converts it all the
  // same; an emptied field would make Save refuse.
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edClientTCPPort")->text(), QStringLiteral("70000"));
}

// The first Save on a store without history leaves two revisions: number 0 for the state before it
// and number 1 for the window's own change.
TEST_F(WebConfigFormTest, SaveRecordsTheWindowsRevisionInTheHistory) {
  const auto form = StartPassed();
  auto* port = FindControl<QLineEdit>(*form, "edServerTCPPort");
  // Selecting the old text makes the typed digits replace it; otherwise they would be added to the
  // 6110 already there.
  port->selectAll();
  QTest::keyClicks(port, "6111");
  Save(*form);
  const std::vector<RevisionInfo> revisions = ListRevisions(*OpenSystemStore(root_.Root()));
  // The revisions are read by index below, so a wrong number of them must end the test here.
  ASSERT_EQ(revisions.size(), 2u);
  EXPECT_TRUE(revisions[0].summary.initial);
  EXPECT_EQ(revisions[1].number, 1u);
  EXPECT_EQ(revisions[1].frontEnd, "window");
  EXPECT_EQ(revisions[1].account, SystemAccountName());
  // The change is measured against the defaults the window started with, not against an empty
  // store. The Save writes all the settings, yet only the port differs, so it is the only one
  // listed.
  EXPECT_EQ(revisions[1].summary.settings, (std::vector<SettingChange>{{"ServerTCPPort", "6110", "6111"}}));
  // Revision 0 gives the default port although no port value was stored when the window started.
  EXPECT_EQ(ConfigurationAt(*OpenSystemStore(root_.Root()), 0).settings.ServerTCPPort, 6110);
}

// An empty name and a missing one are different things: a missing value loads as LOCALHOST, a
// stored empty text loads as empty. The inner block destroys the first window before the second
// one starts on the same store.
TEST_F(WebConfigFormTest, EmptyComputerNameIsSavedAndLoadedBackEmpty) {
  {
    const auto form = StartPassed();
    FindControl<QLineEdit>(*form, "edComputerName")->clear();
    Save(*form);
  }
  // An empty text is stored as its terminating zero alone, so the value exists and holds one byte.
  EXPECT_EQ(Stored(SettingsKey, "ComputerName")->data, std::string(1, '\0'));
  const auto form = StartPassed();
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edComputerName")->text(), QString());
}

// The star has no code in code page 1251, so the name cannot be stored as typed. The refusal must
// leave both the settings and the accounts unwritten, and the notice of success must stay hidden.
TEST_F(WebConfigFormTest, ComputerNameOutsideCodePage1251IsRefusedAndNothingIsStored) {
  const auto form = StartPassed();
  FindControl<QLineEdit>(*form, "edComputerName")->setText(QStringLiteral("сервер★"));
  EXPECT_EQ(
      SaveRefused(*form),
      QStringLiteral("Адрес сервера Varnel содержит знаки, которых нет в кодовой странице 1251. Исправьте адрес."));
  EXPECT_TRUE(StoredNames(SettingsKey).empty());
  EXPECT_TRUE(StoredNames(UsersKey).empty());
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
}

// One stored number, the option it checks and the number a Save then writes. Above the range, 7
// checks option 1 and is saved as 1; below it, -5 checks neither option and is saved as -1.
struct PeriodCase {
  std::int32_t stored;
  const char* checkedOption;  // null: neither
  std::int32_t saved;
};

// GoogleTest finds this function by the type of its argument and prints a failing case with it,
// instead of the raw bytes of the struct.
void PrintTo(const PeriodCase& c, std::ostream* out) { *out << "stored " << c.stored; }

class PeriodAllSmenaTest : public WebConfigFormTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodAllSmenaTest, OutOfRangeNumbersAreClampedToAnOptionOrNone) {
  StoreInteger("PeriodAllSmena", GetParam().stored);
  const auto form = StartPassed();
  for (const char* option : {"rbPeriodAllSmena_0", "rbPeriodAllSmena_1"}) {
    // The null test must come first: a string_view cannot be compared with a null character
    // pointer, which stands here for "neither option".
    const bool expected = GetParam().checkedOption != nullptr && std::string_view(option) == GetParam().checkedOption;
    EXPECT_EQ(FindControl<QRadioButton>(*form, option)->isChecked(), expected) << option;
  }
  Save(*form);
  EXPECT_EQ(StoredInteger("PeriodAllSmena"), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Numbers, PeriodAllSmenaTest,
                         ::testing::Values(PeriodCase{0, "rbPeriodAllSmena_0", 0},
                                           PeriodCase{1, "rbPeriodAllSmena_1", 1},
                                           PeriodCase{7, "rbPeriodAllSmena_1", 1}, PeriodCase{-1, nullptr, -1},
                                           PeriodCase{-5, nullptr, -1}));

// The field saved decides which way the test goes: with a number the text must be accepted and
// stored as that number, without one the message is compared and nothing may be stored.
struct PortCase {
  const char* name;
  QString text;
  std::optional<std::int32_t> saved;  // nothing: refused with the message below
  QString message;
};

void PrintTo(const PortCase& c, std::ostream* out) { *out << c.name; }

// Names the cases in the test list by words instead of by index. GoogleTest needs these names to
// be unique and free of blanks and punctuation.
std::string PortCaseName(const ::testing::TestParamInfo<PortCase>& testCase) { return testCase.param.name; }

class PortTextTest : public WebConfigFormTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortTextTest, ServerPortTextIsConvertedOrRefusedWithNothingSaved) {
  const auto form = StartPassed();
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(GetParam().text);
  if (GetParam().saved) {
    Save(*form);
    EXPECT_TRUE(MessageBox::history().empty());
    EXPECT_EQ(StoredInteger("ServerTCPPort"), *GetParam().saved);
  } else {
    // A refused port must leave the other settings and the accounts unwritten too, so Save may not
    // store part of the values before the texts are converted.
    EXPECT_EQ(SaveRefused(*form), GetParam().message);
    EXPECT_TRUE(StoredNames(SettingsKey).empty());
    EXPECT_TRUE(StoredNames(UsersKey).empty());
  }
}

// $17DE is 4096 + 1792 + 208 + 14 = 6110, and 0x is accepted as the same hexadecimal mark.
// $FFFFFFFF fills all 32 bits and so reads as -1. Blanks are accepted before the number but not
// after it, and the message quotes the text untrimmed. 70000 is stored although it lies above the
// TCP range.
INSTANTIATE_TEST_SUITE_P(Texts, PortTextTest,
                         ::testing::Values(PortCase{"LeadingBlanks", QStringLiteral("  6110"), 6110, {}},
                                           PortCase{"DollarHex", QStringLiteral("$17DE"), 6110, {}},
                                           PortCase{"ZeroXHex", QStringLiteral("0x17de"), 6110, {}},
                                           PortCase{"EightFs", QStringLiteral("$FFFFFFFF"), -1, {}},
                                           PortCase{"AboveTcpRange", QStringLiteral("70000"), 70000, {}},
                                           PortCase{"TrailingBlank", QStringLiteral("6110 "), std::nullopt,
                                                    QStringLiteral("'6110 ' is not a valid integer value.")},
                                           PortCase{"LetterAmongDigits", QStringLiteral("61a0"), std::nullopt,
                                                    QStringLiteral("'61a0' is not a valid integer value.")},
                                           PortCase{"Empty", QString(), std::nullopt,
                                                    QStringLiteral("'' is not a valid integer value.")},
                                           PortCase{"Cyrillic", QStringLiteral("порт"), std::nullopt,
                                                    QStringLiteral("'порт' is not a valid integer value.")}),
                         PortCaseName);

// DCOM is the default, so the client port is disabled here, yet its text is still converted by
// Save.
TEST_F(WebConfigFormTest, BadClientPortBlocksSaveWhileDcomIsSelectedAndTheFirstBadFieldIsReported) {
  const auto form = StartPassed();
  auto* clientPort = FindControl<QLineEdit>(*form, "edClientTCPPort");
  ASSERT_FALSE(clientPort->isEnabled());
  clientPort->setText(QStringLiteral("abc"));
  EXPECT_EQ(SaveRefused(*form), QStringLiteral("'abc' is not a valid integer value."));
  // Both ports are bad now, and the server port is the one reported: it is converted first, and
  // the first failure ends the Save with a single box.
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("1x"));
  EXPECT_EQ(SaveRefused(*form), QStringLiteral("'1x' is not a valid integer value."));
  EXPECT_TRUE(StoredNames(SettingsKey).empty());
  EXPECT_TRUE(StoredNames(UsersKey).empty());
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
}

// The start passes with either key refused, so the operator meets the refusal only on Save. No
// settings may be left stored without the accounts that belong to them.
TEST_F(WebConfigFormTest, AccountKeysThatCannotBeOpenedForWritingRefuseSaveWithNothingSaved) {
  for (const std::string_view key : {UsersInfoKey, UsersKey}) {
    SCOPED_TRACE(key);
    // Only the window gets the refusing store. The checks below open theirs through
    // OpenSystemStore directly, so they can still read the keys.
    openStore_ = RefusingToOpen(std::string(key));
    const auto form = StartPassed();
    EXPECT_EQ(SaveRefused(*form),
              QStringLiteral("Невозможно сохранить данные. Вероятно, у вас не достаточно прав для этого."));
    EXPECT_TRUE(StoredNames(SettingsKey).empty());
    EXPECT_TRUE(StoredNames(UsersKey).empty());
    EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  }
}

TEST_F(WebConfigFormTest, OpenUserEditorRefusesSaveWithTheUserNameAndSavesNothing) {
  const std::vector<std::pair<QString, QString>> cases = {
      // A new user with no name yet: the message ends with the blank, so no full stop is added.
      {QString(), QStringLiteral("Сперва завершите редактирование учетной записи пользователя ")},
      {QStringLiteral("ivan"), QStringLiteral("Сперва завершите редактирование учетной записи пользователя ivan.")},
  };
  // One window serves both cases: a refused Save leaves the editor open, and the next round only
  // puts another name into it.
  const auto form = StartPassed();
  for (const auto& [userName, message] : cases) {
    OpenUserEditor(*form, userName);
    EXPECT_EQ(SaveRefused(*form), message);
  }
  EXPECT_TRUE(StoredNames(SettingsKey).empty());
  EXPECT_TRUE(StoredNames(UsersKey).empty());
}

// What the operator typed reaches the real boxes as plain text: tags and entities are shown as
// they were typed, never read as markup.
TEST_F(WebConfigFormTest, BoxesShowTypedTextExactlyAsTyped) {
  const auto form = StartPassed();
  // The other tests set the answers in advance; here a real box opens. The first function looks at
  // it while it is open and must press OK, because the mouse click in the second one does not
  // return until the box is closed.
  const auto saveShows = [&](const QString& text) {
    WhileModal<QMessageBox>(
        [&](QMessageBox& box) {
          EXPECT_EQ(box.text(), text);
          // Left at its default, a Qt message box guesses the format from the text and would draw
          // <b>12</b>x as bold. The format is checked as well as the text, since text() returns
          // the same string either way.
          EXPECT_EQ(box.textFormat(), Qt::PlainText) << text.toStdString();
          box.button(QMessageBox::Ok)->click();
        },
        [&] { QTest::mouseClick(FindControl<QPushButton>(*form, "SaveBtn"), Qt::LeftButton); });
  };
  auto* port = FindControl<QLineEdit>(*form, "edServerTCPPort");
  for (const QString& typed : {QStringLiteral("<s>5</s>"), QStringLiteral("<b>12</b>x"), QStringLiteral("&lt;5")}) {
    // The field still holds the text of the previous round, and keyClicks adds to what is there.
    port->clear();
    QTest::keyClicks(port, typed);
    saveShows(QStringLiteral("'") + typed + QStringLiteral("' is not a valid integer value."));
  }
  // The port field still holds the last bad text, yet the box below speaks of the account: Save
  // looks for an open editor before it converts the ports.
  OpenUserEditor(*form, QStringLiteral("<i>ivan</i>"));
  saveShows(QStringLiteral("Сперва завершите редактирование учетной записи пользователя <i>ivan</i>."));
  EXPECT_TRUE(StoredNames(SettingsKey).empty());
}

// Screen readers announce the main window as the application's window, by its title.
TEST_F(WebConfigFormTest, AssistiveTechnologyMeetsTheMainWindowAsAWindow) {
  const auto form = StartPassed();
  // Asks Qt for the object a screen reader would be given for this window, so role, name and
  // parent are checked as such a program sees them.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), form->windowTitle());
  // A screen reader walks down from the application, so the window has to hang directly below it.
  EXPECT_EQ(window->parent(), QAccessible::queryAccessibleInterface(qApp));
  // Its pages are still reached below it.
  EXPECT_GT(window->childCount(), 0);
}

// Save on the users page stores ClientTab 0, the number of the server page. The users page itself
// is not remembered, and a new window starts with its tab hidden again.
TEST_F(WebConfigFormTest, UsersTabShowsOnButton1AndSaveThereMakesTheNextStartShowTheServerPage) {
  {
    const auto form = StartPassed();
    auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
    auto* usersPage = FindControl<QWidget>(*form, "tsUserList");
    // The second click meets a page that is already made and must simply bring it back. Going to
    // page 0 first makes sure that the click, not the earlier round, puts the users page on view.
    for (int click = 0; click < 2; ++click) {
      pages->setCurrentIndex(0);
      FindControl<QPushButton>(*form, "Button1")->click();
      EXPECT_TRUE(pages->isTabVisible(pages->indexOf(usersPage)));
      EXPECT_EQ(pages->currentWidget(), usersPage);
    }
    Save(*form);
    EXPECT_EQ(StoredInteger("ClientTab"), 0);
  }
  const auto form = StartPassed();
  auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(FindControl<QWidget>(*form, "tsUserList"))));
}

TEST_F(WebConfigFormTest, ReloadSignalIsWrittenOnlyWhenTheServerFolderExists) {
  const auto form = StartPassed();
  Save(*form);
  EXPECT_TRUE(MessageBox::history().empty());
  // Without the server folder Save neither creates the signal file nor reports anything.
  EXPECT_FALSE(root_.Root().FileExists(ReloadSignalFile));

  root_.MakeWindowsDir(ServerDir);
  // The old contents are longer than the new text on purpose: if the file were overwritten without
  // being cut, its size would stay 100.
  root_.Root().WriteFile(ReloadSignalFile, std::string(100, 'x'));
  // The second Save shows that the text replaces the old one and is not added to it.
  for (int save = 0; save < 2; ++save) {
    Save(*form);
    EXPECT_EQ(root_.Root().ReadFile(ReloadSignalFile), std::string("Params was changed\r\n"));
  }
  // 18 characters and the line end of two bytes make 20.
  EXPECT_EQ(root_.Root().ReadFile(ReloadSignalFile)->size(), 20U);
  EXPECT_TRUE(MessageBox::history().empty());
}

TEST_F(WebConfigFormTest, SignalFileThatCannotBeCreatedIsReportedAfterTheValuesAndTheNotice) {
  root_.MakeWindowsDir(ReloadSignalFile);  // a folder stands where the file must go
  const auto form = StartPassed();
  // The path as a person finds it on this system, then the system's own reason (on Linux "Is a
  // directory.", on Windows "Доступ запрещён.").
  const QString message = SaveRefused(*form);
  // Only the part before the system's reason is fixed, so the message is checked by its beginning
  // and its last character, not as a whole.
  const QString prefix = QStringLiteral("Cannot create file \"") + FromAnsi(ShownPath(root_.Root(), ReloadSignalFile)) +
                         QStringLiteral("\". ");
  EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
  // A length of prefix plus 1 would be the full stop alone; the check asks for more, so a message
  // without a reason fails.
  EXPECT_TRUE(message.size() > prefix.size() + 1 && message.endsWith(u'.')) << message.toStdString();
  // The failed signal undoes nothing: the settings stay stored and the notice is shown even though
  // an error box appeared.
  EXPECT_EQ(StoredNames(SettingsKey), kEightValues);
  EXPECT_FALSE(FindControl<QLabel>(*form, "labSaved")->isHidden());
}

TEST_F(WebConfigFormTest, SavedNoticeHidesOnePeriodAfterTheFirstOfTwoSaves) {
  const auto form = StartPassed();
  auto* notice = FindControl<QLabel>(*form, "labSaved");
  auto* timer = FindControl<QTimer>(*form, "tmSaved");
  EXPECT_EQ(timer->interval(), 3000);  // the program's period
  constexpr int kPeriod = 1000;
  // Shortened only after the real period has been checked, to keep the test quick.
  form->SetSavedNoticePeriod(std::chrono::milliseconds(kPeriod));
  EXPECT_FALSE(timer->isActive());
  QElapsedTimer sinceFirstSave;
  Save(*form);
  sinceFirstSave.start();
  EXPECT_FALSE(notice->isHidden());
  // Part of the period passes before the second save.
  QTRY_VERIFY_WITH_TIMEOUT(timer->remainingTime() <= kPeriod - 200, 5000);
  // A stopped timer reports -1 as its remaining time, which would also end the wait above, so the
  // notice is checked to be still on view.
  ASSERT_FALSE(notice->isHidden());
  // At most 800 ms are left here. If the second Save restarted the timer, about 1000 would be left
  // and the comparison below would fail.
  const int remaining = timer->remainingTime();
  Save(*form);
  // Comes before the comparison because the -1 of a stopped timer would satisfy it.
  EXPECT_TRUE(timer->isActive());
  EXPECT_LE(timer->remainingTime(), remaining);  // the period was not restarted by the second save
  QTRY_VERIFY_WITH_TIMEOUT(notice->isHidden(), 5000);
  // The clock was started just after the first Save, a little later than the timer, and Qt's
  // ordinary timers may fire up to 5 percent early. The 50 ms allow for both.
  EXPECT_GE(sinceFirstSave.elapsed(), kPeriod - 50);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(WebConfigFormTest, EscapeCancelsTheOpenUserEditorFromAnyPageAndIsHarmlessOtherwise) {
  const auto form = StartPassed();
  auto* escape = FindControl<QAction>(*form, "acEscape");
  EXPECT_EQ(escape->shortcut(), QKeySequence(Qt::Key_Escape));
  // A shortcut works only while its action belongs to a widget. Held by the form, Escape is heard
  // whichever page has the focus.
  EXPECT_TRUE(form->actions().contains(escape));

  form->activateWindow();
  // Shortcuts reach only the active window, so without activation the key presses below would
  // prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* computerName = FindControl<QLineEdit>(*form, "edComputerName");
  computerName->setFocus();

  OpenUserEditor(*form, QStringLiteral("ivan"));
  auto* editor = FindControl<QWidget>(*form, "panEditUser");
  QTest::keyClick(computerName, Qt::Key_Escape);  // the client page is on view
  // The editor lies on a page that is not on view, so isVisible would be false in any case;
  // isHidden shows that Escape really closed it.
  EXPECT_TRUE(editor->isHidden());

  auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  pages->setCurrentIndex(1);
  // The editor is already closed, so this Escape has nothing to cancel: the page stays and no box
  // appears.
  QTest::keyClick(FindControl<QLineEdit>(*form, "edServerTCPPort"), Qt::Key_Escape);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_TRUE(MessageBox::history().empty());
}

// A change is left unsaved before closing, so a question or a silent Save would show up in the box
// history or in the store. The exit code stays -1 because closing the window is not recorded as an
// early end of the program.
TEST_F(WebConfigFormTest, ClosingNeverAsksAndNeverSaves) {
  const auto form = StartPassed();
  FindControl<QLineEdit>(*form, "edComputerName")->setText(QStringLiteral("other"));
  FindControl<QPushButton>(*form, "ExitBtn")->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(MessageBox::history().empty());
  EXPECT_TRUE(StoredNames(SettingsKey).empty());
  EXPECT_TRUE(StoredNames(UsersKey).empty());
  EXPECT_EQ(exit_.Code(), -1);
}

TEST_F(WebConfigFormTest, ButtonsFollowTheRightEdgeAndNoTextIsClippedAtTheMinimumSize) {
  const auto form = StartPassed();
  auto* panel = FindControl<QWidget>(*form, "Panel5");
  auto* save = FindControl<QPushButton>(*form, "SaveBtn");
  auto* exit = FindControl<QPushButton>(*form, "ExitBtn");
  auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  FindControl<QPushButton>(*form, "Button1")->click();  // the users tab too

  // Empty in the first round, which only measures; the second size is then compared with the
  // first.
  std::optional<int> saveGap;
  std::optional<int> exitGap;
  for (const QSize size : {form->minimumSize(), QSize(900, 700)}) {
    form->resize(size);
    for (int page = 0; page < pages->count(); ++page) {
      pages->setCurrentIndex(page);
      // The layout is renewed through events after a resize or a page change, so they must run
      // before any width is read.
      QApplication::processEvents();
      for (const QLabel* label : pages->currentWidget()->findChildren<QLabel*>()) {
        // A label that wraps may be narrower than its hint, as its text goes on to the next line.
        // Labels hidden within the form are left out as well.
        if (label->isVisibleTo(form.get()) && !label->wordWrap()) {
          EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
        }
      }
      for (const QAbstractButton* button : pages->currentWidget()->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(form.get())) {
          EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->objectName().toStdString();
        }
      }
    }
    EXPECT_GE(form->width(), 630);
    EXPECT_GE(form->height(), 500);
    // Qt's right() is left + width - 1, so the gap comes out one pixel larger than it looks. It
    // does so at both sizes, and the comparison is not affected.
    const int newSaveGap = panel->width() - save->geometry().right();
    const int newExitGap = panel->width() - exit->geometry().right();
    if (saveGap) {
      EXPECT_EQ(newSaveGap, *saveGap);
      EXPECT_EQ(newExitGap, *exitGap);
    }
    saveGap = newSaveGap;
    exitGap = newExitGap;
  }
}

TEST_F(WebConfigFormTest, ServiceLinksLookLikeLinks) {
  const auto form = StartPassed();
  for (const char* name : {"labInstallService", "labUninstallService", "Label12", "Label18", "Label22"}) {
    SCOPED_TRACE(name);
    // The control is looked up as a plain label; the cast gives null if it is not of the clickable
    // kind, and the test stops before using it.
    auto* link = qobject_cast<ClickLabel*>(FindControl<QLabel>(*form, name));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(link->font().underline());
  }
  EXPECT_TRUE(FindControl<QLabel>(*form, "labInstallService")->font().bold());
}

// Every control of the settings pages and the bottom bar draws in the window's 13 pixels unless
// its own size or weight is set; none keeps the application's font it may have met while made.
TEST_F(WebConfigFormTest, EveryControlDrawsInTheWindowsFontUnlessItsOwnIsSet) {
  const auto form = StartPassed();
  struct Look {
    int pixels;
    bool bold;
  };
  const std::map<QString, Look> own = {
      {QStringLiteral("Label17"), {19, false}},  {QStringLiteral("Label7"), {19, false}},
      {QStringLiteral("Label8"), {13, true}},    {QStringLiteral("labInstallService"), {13, true}},
      {QStringLiteral("labSaved"), {19, false}}, {QStringLiteral("SaveBtn"), {16, true}},
      {QStringLiteral("ExitBtn"), {16, false}},
  };
  int seen = 0;
  for (const char* pageName : {"TabSheet1", "TabSheet2", "Panel5"}) {
    for (const QWidget* control : FindControl<QWidget>(*form, pageName)->findChildren<QWidget*>()) {
      // findChildren also returns containers and helper widgets inside the controls. Only the
      // kinds that draw a caption or a text are measured.
      if (!qobject_cast<const QLabel*>(control) && !qobject_cast<const QAbstractButton*>(control) &&
          !qobject_cast<const QLineEdit*>(control) && !qobject_cast<const QGroupBox*>(control)) {
        continue;
      }
      SCOPED_TRACE(control->objectName().toStdString());
      const auto it = own.find(control->objectName());
      const Look expected = it != own.end() ? it->second : Look{13, false};
      // QFontInfo tells which font is really drawn, while the control's own QFont only tells what
      // was asked for.
      const QFontInfo drawn(control->font());
      EXPECT_EQ(drawn.pixelSize(), expected.pixels);
      EXPECT_EQ(drawn.bold(), expected.bold);
      ++seen;
    }
  }
  EXPECT_GE(seen, 30);  // the pages' controls were all there to look at
}

// Tab goes from the page tabs through the page on view, then Save and Close, and round again.
TEST_F(WebConfigFormTest, TabGoesThroughThePageOnViewThenSaveAndClose) {
  const auto form = StartPassed();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  // Walks one full round with the Tab key and returns the names met. A round ends when the focus
  // is back at its start; the limit of 12 presses stops a walk that never gets back, and the
  // longest round expected below needs 9.
  const auto tabRound = [&] {
    pages->setFocus(Qt::TabFocusReason);
    // The tab widget hands the focus to an inner widget, so the end of the round is recognised by
    // the widget that really has it. The list carries the name PageControl1 for it.
    const QWidget* tabs = QApplication::focusWidget();  // the page tabs take the focus for it
    std::vector<QString> names{"PageControl1"};
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (QApplication::focusWidget() == tabs) break;
      names.push_back(QApplication::focusWidget()->objectName());
    }
    return names;
  };
  // The disabled client port is skipped, and only the checked option of a group is a stop for Tab.
  // After the switch to TCP/IP the other option takes that place and the port joins the round.
  EXPECT_EQ(tabRound(), (std::vector<QString>{"PageControl1", "edComputerName", "rbUseDCOM_0", "SaveBtn", "ExitBtn"}));
  QTest::mouseClick(FindControl<QRadioButton>(*form, "rbUseDCOM_1"), Qt::LeftButton);
  EXPECT_EQ(tabRound(), (std::vector<QString>{"PageControl1", "edComputerName", "rbUseDCOM_1", "edClientTCPPort",
                                              "SaveBtn", "ExitBtn"}));
  pages->setCurrentIndex(1);
  EXPECT_EQ(tabRound(),
            (std::vector<QString>{"PageControl1", "edServerTCPPort", "Button1", "btnHistory", "cbRegRequest",
                                  "cbSvodnRep", "rbPeriodAllSmena_0", "SaveBtn", "ExitBtn"}));
}

TEST(ClickLabelTest, ReportsClicksOfTheLeftButtonOnly) {
  ClickLabel link;
  link.setText(QStringLiteral("установить службу"));
  // The label is never shown or laid out, so it is given its size by hand; the clicks go to its
  // middle and must fall inside it.
  link.resize(link.sizeHint());
  QSignalSpy clicks(&link, &ClickLabel::clicked);
  QTest::mouseClick(&link, Qt::LeftButton);
  QTest::mouseClick(&link, Qt::RightButton);
  QTest::mouseClick(&link, Qt::MiddleButton);
  EXPECT_EQ(clicks.count(), 1);
}

// The texts are compared character by character, line breaks and quotation marks included, so a
// change of wording in the window has to be made here too.
TEST_F(WebConfigFormTest, CaptionsAndOptionsAreTheSystemsOwnTexts) {
  const auto form = StartPassed();
  const std::vector<std::pair<const char*, QString>> texts = {
      {"Label17",
       QStringLiteral("Настройки действуют только на клиентскую часть приложения \"Tarvex Varnel\" и должны "
                      "настраиваться на компьютере с установленным HTTP-сервером. Компьютер может быть тот же самый.")},
      {"Label5", QStringLiteral("Адрес сервера Varnel:")},
      {"Label7",
       QStringLiteral("Настройки действуют на серверную часть приложения Tarvex Varnel (TarvexWebService.exe)")},
      {"Label8", QStringLiteral("Внимание!")},
      {"Label9", QStringLiteral("Приложение может работать в режиме службы Windows! В этом случае")},
      {"Label10", QStringLiteral("служба запускается автоматически при запуске Windows. Вход пользователя не")},
      {"Label11", QStringLiteral("требуется. Для инсталляции службы щелкните")},
      {"Label21", QStringLiteral("Для удаления службы щелкните")},
      {"Label14", QStringLiteral("Прослушивать порт TCP/IP:")},
      {"Label13",
       QStringLiteral("В случае использования типа запуска \"СЛУЖБА\" система DCOM не работает. Приложение \n"
                      "прослушивает заданный порт TCP/IP. Этот же порт необходимо задать и для клиентской части.")},
      {"labSaved", QStringLiteral("Настройки сохранены")},
      {"labInstallService", QStringLiteral("установить службу")},
      {"labUninstallService", QStringLiteral("удалить службу")},
      {"Label12", QStringLiteral("Управление службами")},
      {"Label18", QStringLiteral("запуск службы")},
      {"Label22", QStringLiteral("останов службы")},
  };
  for (const auto& [name, text] : texts) EXPECT_EQ(FindControl<QLabel>(*form, name)->text(), text) << name;
  const std::vector<std::pair<const char*, QString>> buttons = {
      {"SaveBtn", QStringLiteral("Сохранить")},
      {"ExitBtn", QStringLiteral("Закрыть")},
      {"Button1", QStringLiteral("Настроить список пользователей...")},
      {"cbRegRequest", QStringLiteral("Требовать авторизации пользователей")},
      {"cbSvodnRep", QStringLiteral("Сводные отчеты по сети АЗС")},
      {"rbUseDCOM_0", QStringLiteral("Через DCOM")},
      {"rbUseDCOM_1", QStringLiteral("Через TCP/IP:")},
      {"rbPeriodAllSmena_0", QStringLiteral("дата открытия И дата закрытия")},
      {"rbPeriodAllSmena_1", QStringLiteral("дата открытия")},
  };
  // Push buttons, check boxes and radio buttons share QAbstractButton, so one list covers them
  // all.
  for (const auto& [name, text] : buttons) EXPECT_EQ(FindControl<QAbstractButton>(*form, name)->text(), text) << name;
  const auto* pages = FindControl<QTabWidget>(*form, "PageControl1");
  EXPECT_EQ(pages->tabText(0), QStringLiteral("Клиентские настройки"));
  EXPECT_EQ(pages->tabText(1), QStringLiteral("Серверные настройки"));
  // The users tab is still hidden here, but it keeps its index and its text.
  EXPECT_EQ(pages->tabText(2), QStringLiteral("Пользователи"));
  // The name without a number is the group box; the names ending in _0 and _1 are the options
  // inside it.
  EXPECT_EQ(FindControl<QGroupBox>(*form, "rbPeriodAllSmena")->title(),
            QStringLiteral("Для включения смены в отчет за период, в период ОБЯЗАТЕЛЬНО должны входить"));
  EXPECT_EQ(FindControl<QGroupBox>(*form, "rbUseDCOM")->title(), QStringLiteral("Подключаться к серверу Varnel:"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edClientTCPPort")->toolTip(),
            QStringLiteral("Порт подключения к серверу Varnel"));
  // Every field can be found by the text a person sees beside it.
  EXPECT_EQ(FindControl<QLabel>(*form, "Label5")->buddy(), FindControl<QWidget>(*form, "edComputerName"));
  EXPECT_EQ(FindControl<QLabel>(*form, "Label14")->buddy(), FindControl<QWidget>(*form, "edServerTCPPort"));
  // This field is checked for a name of its own, since no label is tied to it here as Label5 and
  // Label14 are to theirs. Without the name a screen reader would have nothing to announce.
  EXPECT_FALSE(FindControl<QWidget>(*form, "edClientTCPPort")->accessibleName().isEmpty());
}
