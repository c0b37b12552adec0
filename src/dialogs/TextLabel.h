// A label that measures its text once. A plain label of one or more lines that does not wrap is
// as wide and as high as its text whatever width it is offered, yet the toolkit's label lays the
// text out three times to find its two size hints; this one lays it out once and keeps the size
// until the text, the font, the alignment, the margins or the minimum size change. Wrapping, rich
// text, pictures, mnemonics, frames, indents and an empty label are measured by the toolkit's
// label.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>

class TextLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TextLabel(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  // Whether the text is measured here (see above).
  bool MeasuresItself() const;

  // What the kept size was measured for.
  struct Measured {
    QString text;
    QFont font;
    Qt::Alignment alignment;
    int margin = 0;
    QMargins contents;
    QSize minimum;
    QSize size;
  };
  mutable Measured measured_;
  mutable bool hasMeasured_ = false;
};
