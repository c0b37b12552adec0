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

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                             const QString& text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
  if (const auto answer = TakeAnswer(Shown{icon, caption, text, buttons})) return *answer;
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

std::optional<QString> InputBox::ask(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& defaultText) {
  if (auto answer = TakeAnswer(Shown{caption, prompt, defaultText})) return *std::move(answer);
  QInputDialog dialog(parent ? parent : QApplication::activeWindow());
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}
