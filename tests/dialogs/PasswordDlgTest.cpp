// The Administrator password prompt, driven inside its own modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/ErrorDisplay.h"
#include "dialogs/FormFont.h"
#include "dialogs/MessageBox.h"
#include "dialogs/PasswordDlg.h"
#include "support/GuiDriver.h"

namespace {

// Runs `act` on the prompt once it is open inside AskAdministratorPassword.
bool AskWith(std::string& password, const std::function<void(TPasswordDlg&)>& act) {
  // The call at the end returns only when the prompt is closed, so the timer has to run before it
  // and fire inside the modal loop. `act` must close the dialog, or the test hangs.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget())) {
      // Stopped before `act`, which may turn the event loop itself, as qWaitForWindowActive does:
      // another timeout there would run `act` again on the same prompt.
      poll.stop();
      act(*dialog);
    }
  });
  poll.start();
  return AskAdministratorPassword(password);
}

QLineEdit* Field(TPasswordDlg& dialog) { return FindControl<QLineEdit>(dialog, QStringLiteral("Password")); }

// Each event carries the character as its text and no key code, so Cyrillic letters and the star
// can be typed too. The events go straight to the field, whether or not it has the focus.
void Type(QLineEdit* field, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

}  // namespace

TEST(PasswordDlgTest, EnterAcceptsTheTypedTextAsCodePage1251) {
  std::string password = "old";
  const bool ok = AskWith(password, [](TPasswordDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Varnel: ввод пароля"));
    EXPECT_EQ(Field(dialog)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), Field(dialog));
    Type(Field(dialog), QStringLiteral("Пароль 1"));
    QTest::keyClick(Field(dialog), Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  // One byte for each of the eight characters: П is CF, а is E0, and the space and the digit are
  // as in ASCII.
  EXPECT_EQ(password, "\xcf\xe0\xf0\xee\xeb\xfc 1");
  // The prompt goes with the next turn of the event loop (after the window it opens is shown).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* widget : QApplication::allWidgets()) EXPECT_EQ(qobject_cast<TPasswordDlg*>(widget), nullptr);
}

TEST(PasswordDlgTest, CancelAndEscapeLeaveTheArgumentUntouched) {
  for (const bool escape : {false, true}) {
    std::string password = "old";
    const bool ok = AskWith(password, [escape](TPasswordDlg& dialog) {
      // Typed before leaving, so that the field holds something which could wrongly reach
      // `password`.
      Type(Field(dialog), QStringLiteral("typed"));
      if (escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else {
        FindControl<QPushButton>(dialog, QStringLiteral("CancelBtn"))->click();
      }
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(password, "old");
  }
}

TEST(PasswordDlgTest, TextOutsideCodePage1251IsRefusedAndThePromptStaysOpen) {
  // The history is shared by the whole program, so it is emptied for the count of one message
  // below.
  MessageBox::clearHistory();
  MessageBox::setNextAnswer(QMessageBox::Ok);
  std::string password = "old";
  const bool ok = AskWith(password, [](TPasswordDlg& dialog) {
    // Replacing the star with any character of the page could match another password.
    Type(Field(dialog), QStringLiteral("a★b"));
    FindControl<QPushButton>(dialog, QStringLiteral("OKBtn"))->click();
    EXPECT_TRUE(dialog.isVisible());
    // After the refusal the prompt is still in its modal loop, so the test has to close it for
    // AskWith to return.
    dialog.reject();
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(password, "old");
  ASSERT_EQ(MessageBox::history().size(), 1U);
  EXPECT_EQ(MessageBox::history()[0].caption, ApplicationTitle());
  EXPECT_EQ(MessageBox::history()[0].text,
            QStringLiteral("Пароль содержит знаки, которых нет в кодовой странице 1251."));
}

TEST(PasswordDlgTest, TextsAreDrawnInWhatTheSystemHasForTahomaAtTheirSizes) {
  TPasswordDlg dialog;
  QFont tahoma;
  tahoma.setFamilies({QStringLiteral("Tahoma")});
  // Resolved on this machine, so the test also holds where Tahoma is missing and another face
  // stands in for it.
  const QString face = QFontInfo(tahoma).family();
  const struct {
    const char* name;
    int pixels;
  } texts[] = {{"Label1", 13}, {"Label2", 11}, {"OKBtn", 16}, {"CancelBtn", 16}};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.name);
    auto* control = FindControl<QWidget>(dialog, QString::fromLatin1(text.name));
    const QFontInfo drawn(control->font());
    EXPECT_EQ(drawn.family().toStdString(), face.toStdString());
    EXPECT_EQ(drawn.pixelSize(), text.pixels);
  }
}
