// Every message box and input box of the program goes through here, so that a test can give
// the next answers in advance and read what was shown, without a person at the screen.
#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

class MessageBox final {
 public:
  struct Shown {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons;
  };

  // A modal box owned by `parent` (or the active window when null); the button pressed. The
  // text is plain text; a text too long for the screen shows its first lines, and whole in the
  // box's scrolling details area.
  static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

  // Test support: the next box is not shown but answered with this button (queued in order).
  static void setNextAnswer(QMessageBox::StandardButton answer);
  // Test support: every box asked for since the last clearHistory, answered or shown.
  static const std::vector<Shown>& history();
  static void clearHistory();

 private:
  static std::deque<QMessageBox::StandardButton>& answers();
  static std::vector<Shown>& shown();
};

class InputBox final {
 public:
  struct Shown {
    QString caption;
    QString prompt;
    QString defaultText;
  };

  // A modal one-line input box with OK and Cancel; the text on OK, nothing otherwise.
  static std::optional<QString> ask(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& defaultText);

  // Test support, as for MessageBox: nothing means the box is cancelled.
  static void setNextAnswer(std::optional<QString> answer);
  static const std::vector<Shown>& history();
  static void clearHistory();

 private:
  static std::deque<std::optional<QString>>& answers();
  static std::vector<Shown>& shown();
};
