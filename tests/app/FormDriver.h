// Drives the main window in-process: scripted platform services, the start-up's password
// prompt answered from a timer inside its own modal loop, and the end of the process recorded
// instead of taken.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/ProcessExit.h"
#include "app/WebConfigForm.h"
#include "dialogs/MessageBox.h"
#include "dialogs/PasswordDlg.h"
#include "model/UserList.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "support/GuiDriver.h"
#include "support/NoHostResolver.h"
#include "support/TempRoot.h"

// Failures show texts as they are, not as arrays of code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// The window's own work starts no process; a call is a fault.
class NoProcesses final : public ProcessRunner {
 public:
  void StartDetached(std::string_view line) override { ADD_FAILURE() << "started " << line; }
  void RunAndWait(std::string_view line, std::string_view) override { ADD_FAILURE() << "ran " << line; }
  void OpenWithProgram(std::string_view path) override { ADD_FAILURE() << "opened " << path; }
};

inline int& RecordedExitCode() {
  static int code = -1;
  return code;
}

// Records the end of the process for one test; -1 while the process was not ended.
class ExitRecorder {
 public:
  ExitRecorder() {
    RecordedExitCode() = -1;
    previous_ = SetProcessExitFunction([](int code) { RecordedExitCode() = code; });
  }
  ~ExitRecorder() { SetProcessExitFunction(previous_); }
  ExitRecorder(const ExitRecorder&) = delete;
  ExitRecorder& operator=(const ExitRecorder&) = delete;
  int Code() const { return RecordedExitCode(); }

 private:
  ProcessExitFunction previous_ = nullptr;
};

// Once the next password prompt is open: types the text and presses OK, or, without a text,
// presses Escape. `prompted` (when given) learns that the prompt was open. While the timer
// lives, a message box that no answer was queued for is closed as a failure, so a test never
// waits for a person.
inline std::unique_ptr<QTimer> AnswerPasswordPrompt(std::optional<QString> text, bool* prompted = nullptr) {
  auto poll = std::make_unique<QTimer>();
  poll->setInterval(5);
  QObject::connect(poll.get(), &QTimer::timeout, [text, prompted, answered = false]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ADD_FAILURE() << "unexpected message box: " << box->text().toStdString();
      box->reject();
      return;
    }
    auto* dialog = qobject_cast<TPasswordDlg*>(modal);
    if (dialog == nullptr || answered) return;
    answered = true;
    if (prompted != nullptr) *prompted = true;
    if (text) {
      // Key by key, as typed; the characters need not be ASCII.
      auto* field = FindControl<QLineEdit>(*dialog, QStringLiteral("Password"));
      for (const QChar ch : *text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      FindControl<QPushButton>(*dialog, QStringLiteral("OKBtn"))->click();
    } else {
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  });
  poll->start();
  return poll;
}

// Writes the accounts as the program stores them.
inline void StoreUsers(const TempRoot& root,
                       const std::vector<std::pair<std::string, std::string>>& namesAndPasswords) {
  auto store = OpenSystemStore(root.Root());
  TUserListClass users;
  for (const auto& [name, password] : namesAndPasswords) users.AddUser(name, 0, password, "", name, "", true);
  ASSERT_TRUE(users.SaveToRegistry(*store));
}

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override { MessageBox::clearHistory(); }

  PlatformServices Platform() { return PlatformServices{root_.Root(), hosts_, processes_, openStore_}; }

  // Creates the window and shows it, which runs the start-up; the prompt gets `password`. With
  // `readAhead_` the store is read on a thread begun before the window is made, as the program
  // does; otherwise the window reads it when it is first shown.
  std::unique_ptr<TWebConfigForm> Start(std::optional<QString> password, bool* prompted = nullptr) {
    auto form = std::make_unique<TWebConfigForm>(
        Platform(), readAhead_ ? BeginReadAtStartup(root_.Root(), openStore_) : StartupReadAhead());
    const auto answer = AnswerPasswordPrompt(std::move(password), prompted);
    form->show();
    return form;
  }

  TempRoot root_;
  NoHostResolver hosts_;
  NoProcesses processes_;
  StoreProvider openStore_ = OpenSystemStore;  // how the window opens its store
  bool readAhead_ = false;
  ExitRecorder exit_;
};
