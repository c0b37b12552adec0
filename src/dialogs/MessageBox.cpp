#include "MessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <algorithm>

namespace {

// A box shows at most this many lines, and this many characters, of its text; a longer text is
// shown whole in the box's details area, which scrolls, so the box and its buttons stay within
// the screen whatever a command printed.
constexpr int kShownLines = 20;
constexpr qsizetype kShownCharacters = 1500;

// The beginning of a text too long for a box, or nothing when the whole text fits.
std::optional<QString> BeginningOfLongText(const QString& text) {
  qsizetype end = 0;
  int lines = 0;
  while (end < text.size() && lines < kShownLines) {
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), end);
    if (lineEnd < 0) {
      end = text.size();
      break;
    }
    end = lineEnd + 1;
    ++lines;
  }
  if (end >= text.size() && text.size() <= kShownCharacters) return std::nullopt;
  QString beginning = text.left(std::min(end, kShownCharacters));
  while (beginning.endsWith(QLatin1Char('\n')) || beginning.endsWith(QLatin1Char('\r'))) beginning.chop(1);
  return beginning + QStringLiteral("\r\n…");
}

}  // namespace

std::deque<QMessageBox::StandardButton>& MessageBox::answers() {
  static std::deque<QMessageBox::StandardButton> queue;
  return queue;
}

std::vector<MessageBox::Shown>& MessageBox::shown() {
  static std::vector<Shown> list;
  return list;
}

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  shown().push_back(Shown{icon, caption, text, buttons});
  if (!answers().empty()) {
    const auto answer = answers().front();
    answers().pop_front();
    return answer;
  }
  QMessageBox box(icon, caption, text, buttons, parent ? parent : QApplication::activeWindow());
  // Texts carry what the operator typed and what is stored: shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  if (const std::optional<QString> beginning = BeginningOfLongText(text)) {
    box.setText(*beginning);
    box.setDetailedText(text);
  }
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { answers().push_back(answer); }

const std::vector<MessageBox::Shown>& MessageBox::history() { return shown(); }

void MessageBox::clearHistory() { shown().clear(); }

std::deque<std::optional<QString>>& InputBox::answers() {
  static std::deque<std::optional<QString>> queue;
  return queue;
}

std::vector<InputBox::Shown>& InputBox::shown() {
  static std::vector<Shown> list;
  return list;
}

std::optional<QString> InputBox::ask(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& defaultText) {
  shown().push_back(Shown{caption, prompt, defaultText});
  if (!answers().empty()) {
    auto answer = answers().front();
    answers().pop_front();
    return answer;
  }
  QInputDialog dialog(parent ? parent : QApplication::activeWindow());
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

void InputBox::setNextAnswer(std::optional<QString> answer) { answers().push_back(std::move(answer)); }

const std::vector<InputBox::Shown>& InputBox::history() { return shown(); }

void InputBox::clearHistory() { shown().clear(); }
