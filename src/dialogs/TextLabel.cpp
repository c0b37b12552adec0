#include "TextLabel.h"

#include <QFontMetrics>
#include <QTextDocument>

TextLabel::TextLabel(QWidget* parent) : QLabel(parent) {}

bool TextLabel::MeasuresItself() const {
  ensurePolished();  // a style sheet sets the font and the margins when the label is polished
  const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
  return plain && !text().isEmpty() && !wordWrap() && pixmap().isNull() && movie() == nullptr && frameWidth() == 0 &&
         indent() < 0 && !(buddy() != nullptr && text().contains(QLatin1Char('&')));
}

QSize TextLabel::sizeHint() const {
  if (!MeasuresItself()) return QLabel::sizeHint();
  const QMargins contents = contentsMargins();
  if (!hasMeasured_ || measured_.text != text() || measured_.font != font() || measured_.alignment != alignment() ||
      measured_.margin != margin() || measured_.contents != contents || measured_.minimum != minimumSize()) {
    // As the toolkit's label measures a text that does not wrap: the box of its lines, with the
    // margin around it and the contents margins added, and never below the minimum size.
    const int extra = 2 * margin();
    const int flags = (alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
    const QRect box = fontMetrics().boundingRect(0, 0, 2000 - extra - contents.left() - contents.right(), 2000,
                                                 static_cast<int>(flags), text());
    const QSize size = QSize(box.width() + extra + contents.left() + contents.right(),
                             box.height() + extra + contents.top() + contents.bottom())
                           .expandedTo(minimumSize());
    measured_ = Measured{text(), font(), alignment(), margin(), contents, minimumSize(), size};
    hasMeasured_ = true;
  }
  return measured_.size;
}

QSize TextLabel::minimumSizeHint() const {
  // A text that does not wrap needs all of its width and height.
  return MeasuresItself() ? sizeHint() : QLabel::minimumSizeHint();
}
