// Every message box and input box of the program goes through here, so that a test can give
// the next answers in advance and read what was shown, without a person at the screen.
#pragma once

#include <QMessageBox>
#include <QString>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

// The answers a test gives in advance for the boxes of one kind to come, and the record of the
// boxes of that kind asked for.
template <class Answer, class Record>
class ScriptedBoxes {
 public:
  // Test support: the next box is not shown but answered with this (queued in order).
  static void setNextAnswer(Answer answer) { answers().push_back(std::move(answer)); }
  // Test support: every box asked for since the last clearHistory, answered or shown.
  static const std::vector<Record>& history() { return shown(); }
  static void clearHistory() { shown().clear(); }
  // Test support: drops the answers no box has used yet; how many there were.
  static std::size_t clearAnswers() {
    const std::size_t unused = answers().size();
    answers().clear();
    return unused;
  }

 protected:
  // Records a box asked for; the answer queued for it, or nothing when it is to be shown.
  static std::optional<Answer> TakeAnswer(Record record) {
    shown().push_back(std::move(record));
    if (answers().empty()) return std::nullopt;
    Answer answer = std::move(answers().front());
    answers().pop_front();
    return answer;
  }

 private:
  static std::deque<Answer>& answers() {
    static std::deque<Answer> queue;
    return queue;
  }
  static std::vector<Record>& shown() {
    static std::vector<Record> list;
    return list;
  }
};

struct MessageBoxShown {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons;
};

class MessageBox final : public ScriptedBoxes<QMessageBox::StandardButton, MessageBoxShown> {
 public:
  using Shown = MessageBoxShown;

  // A modal box owned by `parent` (or the active window when null); the button pressed. The
  // text is plain text; a text too long for the screen shows its first lines, and whole in the
  // box's scrolling details area.
  static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

struct InputBoxShown {
  QString caption;
  QString prompt;
  QString defaultText;
};

// Its test support is as for MessageBox: an answer of nothing means the box is cancelled.
class InputBox final : public ScriptedBoxes<std::optional<QString>, InputBoxShown> {
 public:
  using Shown = InputBoxShown;

  // A modal one-line input box with OK and Cancel; the text on OK, nothing otherwise.
  static std::optional<QString> ask(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& defaultText);
};
