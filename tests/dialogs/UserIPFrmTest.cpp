// The address list editor, driven through its controls.
#include "dialogs/UserIPFrm.h"
#include "support/GuiDriver.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "ScriptedHostResolver.h"
#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/MessageBox.h"

// Readable failure output for Qt's text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// The last suggestion in the address box, which asks for a computer name instead of standing for
// an address.
const QString kResolveCommand = QStringLiteral("Получить адрес...");

QComboBox* AddressBox(QWidget& form) { return FindControl<QComboBox>(form, "cbIP"); }
QLineEdit* Description(QWidget& form) { return FindControl<QLineEdit>(form, "edDesc"); }
QListWidget* List(QWidget& form) { return FindControl<QListWidget>(form, "clbIPs"); }

QStringList RowsOf(QWidget& form) {
  QStringList rows;
  for (int i = 0; i < List(form)->count(); ++i) rows << List(form)->item(i)->text();
  return rows;
}

QStringList ItemsOf(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Returns -1 when nothing is selected. It reads the selection and not the current row, because
// clearing a selection in Qt leaves the current row where it was.
int SelectedRowOf(QWidget& form) {
  const auto selected = List(form)->selectedItems();
  return selected.isEmpty() ? -1 : List(form)->row(selected.front());
}

// Looking for the common button base lets one helper press push buttons, tool buttons and radio
// buttons alike.
void Click(QWidget& form, const char* button) {
  QTest::mouseClick(FindControl<QAbstractButton>(form, button), Qt::LeftButton);
}

// Types into both fields without choosing a suggestion, so the handling of a chosen item does not
// run.
void Compose(QWidget& form, const QString& address, const QString& description) {
  AddressBox(form)->setEditText(address);
  Description(form)->setText(description);
}

// Chooses an item of the address box's drop-down list with the mouse, as the operator does.
void ChooseSuggestion(QComboBox* box, int index) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  // The drop-down list is a window of its own, and its rows have reliable positions only once it
  // is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const QRect place = view->visualRect(view->model()->index(index, 0));
  // The form may finish handling the choice after this returns, so callers wait for the result and
  // do not read it at once.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, place.center());
}

// Gives each test a scripted resolver in place of real look-ups, and empty message and input
// histories. The histories are shared by all tests, so without the clearing a test would count the
// boxes of the one before. A test that needs other host names changes `resolver` before it opens a
// form, because the suggestions are built from it by then.
class UserIPFrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageBox::clearHistory();
    InputBox::clearHistory();
    // This computer has two addresses, so a form must offer both of them, each described by the
    // host name.
    resolver.hostName = "station-7";
    resolver.addresses["station-7"] = {"192.168.0.7", "10.1.1.7"};
  }

  // A dialog shown without its own loop, filled from a text.
  std::unique_ptr<TUserIPForm> Open(std::string_view text) {
    auto form = std::make_unique<TUserIPForm>(resolver);
    // The form takes narrow text in code page 1251, hence the conversion.
    form->SetUserName(Ansi("Петров"));
    form->LoadAddrList(text);
    form->show();
    // An EXPECT, because ASSERT cannot be used in a function that returns a value; the form is
    // handed back even if it was not exposed in time.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  // Runs EditUserIPs; once the dialog is open, `act` works it and must close it.
  bool RunEditor(QWidget* parent, std::string& text, const std::function<void(TUserIPForm&)>& act) {
    // `text` is both input and output: OK rewrites it, and the other ways out leave it alone.
    return WhileModal<TUserIPForm>(act, [&] { return EditUserIPs(parent, resolver, "user", text); });
  }

  ScriptedHostResolver resolver;
};

TEST_F(UserIPFrmTest, ChoosingASuggestionPutsTheAddressAloneInTheBox) {
  auto form = Open("");
  QComboBox* box = AddressBox(*form);
  ChooseSuggestion(box, 0);
  QTRY_COMPARE(box->currentText(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Description(*form)->text(), QStringLiteral("LOCALHOST IP v.4"));
}

TEST_F(UserIPFrmTest, OpensFilledFromTheTextAndOkHandsItBack) {
  QWidget owner;
  std::string text = "127.0.0.1=LOCALHOST IP v.4;::1";
  const bool ok = RunEditor(&owner, text, [](TUserIPForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Настройка списка IP-адресов"));
    EXPECT_EQ(FindControl<QLabel>(form, "lbUserName")->text(), QStringLiteral("user"));
    EXPECT_TRUE(FindControl<QRadioButton>(form, "rbAllowedIPs")->isChecked());
    EXPECT_EQ(RowsOf(form), (QStringList{"127.0.0.1=LOCALHOST IP v.4", "::1"}));
    // A filled list opens with its first row selected, and the two fields already show that row's
    // parts.
    EXPECT_EQ(SelectedRowOf(form), 0);
    EXPECT_EQ(AddressBox(form)->currentText(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Description(form)->text(), QStringLiteral("LOCALHOST IP v.4"));
    // The suggestions: the design items, this computer's addresses, the look-up command.
    EXPECT_EQ(ItemsOf(AddressBox(form)), (QStringList{"127.0.0.1=LOCALHOST IP v.4", "::1=LOCALHOST IP v.6",
                                                      "192.168.0.7=station-7", "10.1.1.7=station-7", kResolveCommand}));
    Click(form, "btnOk");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "127.0.0.1=LOCALHOST IP v.4;::1");
  // Destroyed at the end of the call.
  EXPECT_TRUE(owner.findChildren<TUserIPForm*>().isEmpty());
}

TEST_F(UserIPFrmTest, OkWritesTheAllowDenyChoice) {
  struct Case {
    std::string text;
    bool deny;
    QStringList rows;
    std::string result;
  };
  // "deny" as the last entry is read in either case of letters, is not shown as a row and is
  // written back in capitals. With no addresses the choice is dropped: "DENY" alone comes back as
  // an empty text. An empty entry between two semicolons is kept as a row of its own. The space in
  // "a; DENY" makes the word an ordinary entry, so the list stays an allowing one and the text
  // survives unchanged.
  const std::vector<Case> cases = {
      {"::1;deny", true, {"::1"}, "::1;DENY"},
      {"DENY", true, {}, ""},
      {"a;;b", false, {"a", "", "b"}, "a;;b"},
      {"a; DENY", false, {"a", " DENY"}, "a; DENY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // RunEditor overwrites its argument, so it works on a copy and the case keeps its input.
    std::string text = c.text;
    EXPECT_TRUE(RunEditor(nullptr, text, [&](TUserIPForm& form) {
      EXPECT_EQ(FindControl<QRadioButton>(form, "rbDeniedIPs")->isChecked(), c.deny);
      EXPECT_EQ(RowsOf(form), c.rows);
      // With no row to select, both fields must start blank.
      if (c.rows.isEmpty()) {
        EXPECT_EQ(AddressBox(form)->currentText(), QString());
        EXPECT_EQ(Description(form)->text(), QString());
      }
      Click(form, "btnOk");
    }));
    EXPECT_EQ(text, c.result);
  }
  // Switching a list to denied addresses.
  std::string text = "10.0.0.*";
  EXPECT_TRUE(RunEditor(nullptr, text, [](TUserIPForm& form) {
    Click(form, "rbDeniedIPs");
    Click(form, "btnOk");
  }));
  // The rows are untouched; the switch only adds the closing entry.
  EXPECT_EQ(text, "10.0.0.*;DENY");
}

// The dialog opens with the focus on the option the list has, as a radio group does: Space
// then leaves the choice as it is.
TEST_F(UserIPFrmTest, OpensWithTheFocusOnTheChosenOption) {
  for (const auto& [text, focused] : {std::pair<std::string, const char*>{"10.*;DENY", "rbDeniedIPs"},
                                      std::pair<std::string, const char*>{"10.*", "rbAllowedIPs"}}) {
    SCOPED_TRACE(text);
    std::string edited = text;
    EXPECT_TRUE(RunEditor(nullptr, edited, [&, focused = focused](TUserIPForm& form) {
      // The form is asked for its focus widget, not the application, so the check does not depend
      // on the window being active.
      QWidget* focus = form.focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->objectName(), QString::fromLatin1(focused));
      // Space on a radio button that is already chosen changes nothing. Had the focus been on the
      // other button, the key would have switched the list, and the comparison below would fail.
      QTest::keyClick(focus, Qt::Key_Space);
      Click(form, "btnOk");
    }));
    EXPECT_EQ(edited, text);
  }
}

TEST_F(UserIPFrmTest, EnterInTheFieldsClosesWithOk) {
  for (const char* field : {"cbIP", "edDesc"}) {
    SCOPED_TRACE(field);
    std::string text = "::1;deny";
    EXPECT_TRUE(RunEditor(nullptr, text, [&](TUserIPForm& form) {
      // This address is not in the list, so it would show up in the result if Enter pressed the
      // add button instead of OK.
      Compose(form, "10.0.0.1", "pc");
      QWidget* target = FindControl<QWidget>(form, field);
      // An editable combo box takes its typing in an inner line edit, so that is where the focus
      // and the key have to go.
      if (auto* box = qobject_cast<QComboBox*>(target)) target = box->lineEdit();
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
    }));
    // Nothing typed is added by Enter; the list goes back as it was.
    EXPECT_EQ(text, "::1;DENY");
  }
}

TEST_F(UserIPFrmTest, EveryOtherWayOutLeavesTheTextUntouched) {
  const std::vector<std::pair<const char*, std::function<void(TUserIPForm&)>>> ways = {
      {"Отмена", [](TUserIPForm& form) { Click(form, "btnCancel"); }},
      {"Esc", [](TUserIPForm& form) { QTest::keyClick(&form, Qt::Key_Escape); }},
      {"close box", [](TUserIPForm& form) { form.close(); }},
  };
  for (const auto& [name, closeIt] : ways) {
    SCOPED_TRACE(name);
    QWidget owner;
    std::string text = "10.0.0.1=pc;::1";
    const bool ok = RunEditor(&owner, text, [&](TUserIPForm& form) {
      Compose(form, "172.16.0.1", "gw");
      Click(form, "btnAdd");
      Click(form, "btnDelete");
      Click(form, "rbDeniedIPs");
      ASSERT_NE(form.CollectAddrList(), "10.0.0.1=pc;::1");
      closeIt(form);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "10.0.0.1=pc;::1");
    // The form is destroyed on these ways out as well as after OK.
    EXPECT_TRUE(owner.findChildren<TUserIPForm*>().isEmpty());
  }
}

TEST_F(UserIPFrmTest, AddAppendsAndSelectsTheEntry) {
  auto form = Open("192.168.1.10");
  Compose(*form, "192.168.1.1", QStringLiteral("бухгалтерия"));
  Click(*form, "btnAdd");
  // The address and its description are joined by an equals sign into one row, placed after the
  // existing one.
  EXPECT_EQ(RowsOf(*form), (QStringList{"192.168.1.10", QStringLiteral("192.168.1.1=бухгалтерия")}));
  EXPECT_EQ(SelectedRowOf(*form), 1);
  // The fields still show the entry just added, which is now the selected row.
  EXPECT_EQ(AddressBox(*form)->currentText(), QStringLiteral("192.168.1.1"));
  EXPECT_EQ(Description(*form)->text(), QStringLiteral("бухгалтерия"));
  EXPECT_TRUE(MessageBox::history().empty());
  // The description leaves the form in code page 1251, and the entry without one has no equals
  // sign.
  EXPECT_EQ(form->CollectAddrList(), "192.168.1.10;192.168.1.1=" + Ansi("бухгалтерия"));
}

TEST_F(UserIPFrmTest, RefusedEntriesAreShownAndChangeNothing) {
  struct Case {
    QString address;
    QString description;
    QString message;
  };
  // The cases also fix the order of the checks. The address comes first: "Ω" with the description
  // "a;b" is refused for the address, and an empty address is reported before an unusable
  // description. Within an address the first bad character is named, so "G.Ω" gives "g". Letters
  // are compared without regard to case, which is why "FE80::1" clashes with "fe80::1". The
  // duplicate message repeats the address as typed, while a bad character is named in lower case.
  const std::vector<Case> cases = {
      {"FE80::1", "", QStringLiteral("IP-адрес \"FE80::1\" уже есть в списке.")},
      {"192.168.1.1", "", QStringLiteral("IP-адрес \"192.168.1.1\" уже есть в списке.")},
      {"G", "", QStringLiteral("Указан недопустимый символ для IP-адреса: \"g\"")},
      {"10.0.0.1 ", "", QStringLiteral("Указан недопустимый символ для IP-адреса: \" \"")},
      {"", "", QStringLiteral("Не указан IP-адрес.")},
      {"10.0.0.1", "a;b", QStringLiteral("В поле \"Описание\" не должно быть символов: \";\", \"=\"")},
      {"10.0.0.1", "pc\nx", QStringLiteral("В поле \"Описание\" не должно быть переводов строки.")},
      // Characters code page 1251 cannot hold are refused, never altered.
      {QStringLiteral("10.0.0.Ω"), "", QStringLiteral("Указан недопустимый символ для IP-адреса: \"ω\"")},
      {QStringLiteral("G.Ω"), "", QStringLiteral("Указан недопустимый символ для IP-адреса: \"g\"")},
      {QStringLiteral("Ω"), "a;b", QStringLiteral("Указан недопустимый символ для IP-адреса: \"ω\"")},
      {"10.0.0.1", QStringLiteral("ПК №1 ✓"),
       QStringLiteral("В поле \"Описание\" есть символы, которые нельзя сохранить в кодировке Windows-1251.")},
      {"", QStringLiteral("✓"), QStringLiteral("Не указан IP-адрес.")},
  };
  for (const char* button : {"btnAdd", "btnModify"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(button) + " " + c.address.toStdString() + " / " + c.description.toStdString());
      // A new form for each case keeps the cases apart. Row 2, "::1", is selected, so the two
      // duplicate addresses belong to other rows and Modify has to refuse them just as Add does.
      auto form = Open("fe80::1=x;192.168.1.1=pc;::1;deny");
      List(*form)->setCurrentRow(2);
      Compose(*form, c.address, c.description);
      MessageBox::clearHistory();
      // The answer is set before the click that raises the message, so that the box does not wait
      // for an operator.
      MessageBox::setNextAnswer(QMessageBox::Ok);
      Click(*form, button);
      ASSERT_EQ(MessageBox::history().size(), 1u);
      EXPECT_EQ(MessageBox::history().back().text, c.message);
      EXPECT_EQ(MessageBox::history().back().caption, ApplicationTitle());
      EXPECT_EQ(MessageBox::history().back().icon, QMessageBox::Critical);
      // The refused entry left the rows alone; only the closing word is in capitals, as it is
      // whenever the list is written.
      EXPECT_EQ(form->CollectAddrList(), "fe80::1=x;192.168.1.1=pc;::1;DENY");
      EXPECT_EQ(SelectedRowOf(*form), 2);
      // The typed address stays in the box as it was, so the operator can correct it.
      EXPECT_EQ(AddressBox(*form)->currentText(), c.address);
    }
  }
}

TEST_F(UserIPFrmTest, ModifyReplacesTheSelectedRowOrAppendsWithoutSelection) {
  auto form = Open("10.0.0.1;192.168.1.1=pc;::1");
  // The selected row keeps its pattern and takes a new description.
  QTest::mouseClick(List(*form)->viewport(), Qt::LeftButton, {},
                    List(*form)->visualItemRect(List(*form)->item(1)).center());
  // Clicking the row has filled the fields, so the address to be saved is the row's own.
  EXPECT_EQ(AddressBox(*form)->currentText(), QStringLiteral("192.168.1.1"));
  Description(*form)->setText(QStringLiteral("касса"));
  // The address is already in the list, but in the very row being replaced, so this is not refused
  // as a duplicate.
  Click(*form, "btnModify");
  EXPECT_EQ(RowsOf(*form), (QStringList{"10.0.0.1", QStringLiteral("192.168.1.1=касса"), "::1"}));
  EXPECT_EQ(SelectedRowOf(*form), 1);

  // No row selected: appended, and still nothing selected.
  List(*form)->clearSelection();
  // Typed after the selection is cleared, so that the fields hold the new pattern when the button
  // is pressed.
  Compose(*form, "172.16.*", "");
  Click(*form, "btnModify");
  EXPECT_EQ(RowsOf(*form), (QStringList{"10.0.0.1", QStringLiteral("192.168.1.1=касса"), "::1", "172.16.*"}));
  // This differs from Add, which selects the row it appends.
  EXPECT_EQ(SelectedRowOf(*form), -1);
  EXPECT_TRUE(MessageBox::history().empty());
}

TEST_F(UserIPFrmTest, DeleteSelectsTheRowThatTookThePlace) {
  struct Case {
    const char* name;
    std::string text;
    int selected;
    QStringList rows;
    int selectedAfter;
  };
  // The selection stays on the same row number where it can: deleting "b" from "a;b;c" leaves row
  // 1 selected, which is now "c". Deleting the last row moves it up, from 2 to 1. An emptied list
  // has no selection, and with nothing selected the button does nothing.
  const std::vector<Case> cases = {
      {"last of three", "a;b;c", 2, {"a", "b"}, 1},
      {"middle of three", "a;b;c", 1, {"a", "c"}, 1},
      {"the only row", "a", 0, {}, -1},
      {"nothing selected", "a;b", -1, {"a", "b"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = Open(c.text);
    List(*form)->setCurrentRow(c.selected);
    // A filled form opens with row 0 selected, so this case has to make sure that no row is.
    if (c.selected < 0) List(*form)->clearSelection();
    // Comes after the row is chosen, because selecting a row writes its parts over the fields.
    Compose(*form, "typed", "kept");
    Click(*form, "btnDelete");
    EXPECT_EQ(RowsOf(*form), c.rows);
    EXPECT_EQ(SelectedRowOf(*form), c.selectedAfter);
    // The fields are not refreshed.
    EXPECT_EQ(AddressBox(*form)->currentText(), QStringLiteral("typed"));
    EXPECT_EQ(Description(*form)->text(), QStringLiteral("kept"));
  }
}

TEST_F(UserIPFrmTest, ClickingARowShowsItsParts) {
  auto form = Open(Ansi("10.0.0.1=pc=2;::1;;10.*=склад"));
  // The clicks start with row 1 because row 0 is already selected on opening; this way each click
  // moves the selection.
  const std::vector<std::tuple<int, QString, QString>> rows = {
      {1, "::1", ""}, {0, "10.0.0.1", "pc=2"}, {3, "10.*", QStringLiteral("склад")}, {2, "", ""}};
  for (const auto& [row, address, description] : rows) {
    // Shows that an entry without a description blanks the field instead of leaving the old text
    // there.
    Description(*form)->setText("stale");
    QTest::mouseClick(List(*form)->viewport(), Qt::LeftButton, {},
                      List(*form)->visualItemRect(List(*form)->item(row)).center());
    EXPECT_EQ(AddressBox(*form)->currentText(), address) << row;
    EXPECT_EQ(Description(*form)->text(), description) << row;
  }
  // The arrow keys move the selection and show the new row too.
  List(*form)->setFocus();
  // The last click was on row 2, so one step up lands on row 1.
  QTest::keyClick(List(*form), Qt::Key_Up);
  EXPECT_EQ(AddressBox(*form)->currentText(), QStringLiteral("::1"));
}

TEST_F(UserIPFrmTest, ClearEmptiesTheBoxItsSuggestionsAndTheDescription) {
  auto form = Open("10.0.0.1=pc");
  Click(*form, "SpeedButton1");
  // The look-up command goes together with the addresses, so nothing is left to choose from.
  EXPECT_EQ(AddressBox(*form)->count(), 0);
  EXPECT_EQ(AddressBox(*form)->currentText(), QString());
  EXPECT_EQ(Description(*form)->text(), QString());
  // Only the fields are cleared; the list and its entry remain.
  EXPECT_EQ(RowsOf(*form), QStringList{"10.0.0.1=pc"});
}

TEST_F(UserIPFrmTest, ResolvingANamePutsItsLastAddressInTheBox) {
  // Three addresses tell the last one from both the first and the middle.
  resolver.addresses["buh-pc"] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  auto form = Open("");
  QComboBox* box = AddressBox(*form);
  // The command is the last suggestion, after the fixed addresses and those of this computer.
  const int command = box->count() - 1;

  // The answer has to be waiting before the command is chosen, because the choice itself opens the
  // input box.
  InputBox::setNextAnswer(QStringLiteral("buh-pc"));
  ChooseSuggestion(box, command);
  QTRY_COMPARE(box->currentText(), QStringLiteral("10.0.0.3"));
  // The name that was looked up becomes the description of the address found.
  EXPECT_EQ(Description(*form)->text(), QStringLiteral("buh-pc"));
  ASSERT_EQ(InputBox::history().size(), 1u);
  EXPECT_EQ(InputBox::history()[0].caption, QStringLiteral("Определение IP-адреса"));
  EXPECT_EQ(InputBox::history()[0].prompt, QStringLiteral("Введите ИМЯ компьютера:"));
  EXPECT_EQ(InputBox::history()[0].defaultText, QString());
  EXPECT_EQ(resolver.lookups.back(), "buh-pc");

  // Cancelled, or a name that is not found: the box is left empty, silently.
  for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>("nobody")}) {
    Compose(*form, "typed", "kept");
    InputBox::setNextAnswer(answer);
    // Earlier questions stay in the history, so the wait below looks for one more than this count.
    const std::size_t asked = InputBox::history().size();
    ChooseSuggestion(box, command);
    // The choice asks for the name; what it posts on its way is handled before looking.
    QTRY_COMPARE(InputBox::history().size(), asked + 1);
    QCoreApplication::sendPostedEvents();
    // Neither the typed text nor the text of the command itself may remain in the box, while the
    // description is not touched.
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(Description(*form)->text(), QStringLiteral("kept"));
  }
  EXPECT_TRUE(MessageBox::history().empty());
}

TEST_F(UserIPFrmTest, NoLocalAddressesWhenTheHostNameCannotBeHad) {
  resolver.hostName.clear();
  auto form = Open("");
  // The addresses of "station-7" are still scripted, but without a host name they are not offered.
  // The fixed suggestions and the command do not depend on it.
  EXPECT_EQ(ItemsOf(AddressBox(*form)),
            (QStringList{"127.0.0.1=LOCALHOST IP v.4", "::1=LOCALHOST IP v.6", kResolveCommand}));
}

TEST_F(UserIPFrmTest, TextsOrderAndLayoutAreAsDesigned) {
  auto form = Open("a;b;c");
  EXPECT_EQ(
      FindControl<QLabel>(*form, "Label18")->text(),
      QStringLiteral("Любую последовательность символов IP-адреса можно заменить символом умножения \"*\" \n"
                     "(напр. 192.168.1.*). Любой символ можно заменить символом вопроса \"?\" (напр. 192.168.?.*).\n"
                     "Любой символ можно заменить диапазоном (напр. [0-9]), множеством (напр. [01234]) или их \n"
                     "комбинацией (напр. [0-3A-F4], получим либо от 0 до 3, либо от A до F, либо 4)."));
  EXPECT_EQ(FindControl<QGroupBox>(*form, "rgAllowIPs")->title(), QStringLiteral("В списке указаны"));
  EXPECT_EQ(FindControl<QLabel>(*form, "Label2")->buddy(), AddressBox(*form));
  EXPECT_EQ(FindControl<QLabel>(*form, "Label3")->buddy(), Description(*form));
  // The list has no label with a shortcut pointing to it in these checks, so it must carry a name
  // of its own for screen readers.
  EXPECT_FALSE(List(*form)->accessibleName().isEmpty());
  EXPECT_TRUE(FindControl<QPushButton>(*form, "btnOk")->isDefault());

  // Keyboard order.
  const std::vector<const char*> order = {"rbAllowedIPs", "btnOk",     "btnCancel", "clbIPs", "edDesc",
                                          "btnAdd",       "btnModify", "btnDelete", "cbIP",   "rbAllowedIPs"};
  FindControl<QWidget>(*form, order[0])->setFocus();
  for (std::size_t i = 1; i < order.size(); ++i) {
    // The key goes to whichever widget has the focus now, so each step depends on the one before.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    while (focus != nullptr && focus->objectName().isEmpty()) focus = focus->parentWidget();  // the box's edit
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), order[i]);
  }

  // No text is cut: every label and button gets at least the room its text asks for.
  for (QWidget* control : form->findChildren<QWidget*>()) {
    // Labels and buttons are the controls with fixed texts; other widgets may be smaller than
    // their content.
    if (qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(control->width(), control->minimumSizeHint().width()) << control->objectName().toStdString();
      EXPECT_GE(control->height(), control->minimumSizeHint().height()) << control->objectName().toStdString();
    }
  }

  // Growing the window: the list takes the height, the help text and OK stay at their edges.
  QWidget* help = FindControl<QWidget>(*form, "Label18");
  QWidget* ok = FindControl<QWidget>(*form, "btnOk");
  // The sizes are measured before the window grows, for comparison afterwards.
  const int listHeight = List(*form)->height();
  // Measured from the top of the help text to the bottom of the form. Mapping to the form is
  // needed because the label may sit inside other panels, where its own position is relative to
  // the panel.
  const int helpFromBottom = form->height() - help->mapTo(form.get(), QPoint(0, 0)).y();
  const int okFromRight = form->width() - ok->mapTo(form.get(), QPoint(0, 0)).x();
  form->resize(form->width() + 100, form->height() + 150);
  // The layout may follow the new size later, so this waits until the list has taken all 150 added
  // pixels. The two checks below rely on the layout being settled.
  QTRY_COMPARE(List(*form)->height(), listHeight + 150);
  EXPECT_EQ(form->height() - help->mapTo(form.get(), QPoint(0, 0)).y(), helpFromBottom);
  EXPECT_EQ(form->width() - ok->mapTo(form.get(), QPoint(0, 0)).x(), okFromRight);
}

}  // namespace
