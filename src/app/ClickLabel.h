// A label used as a link: it shows a hand cursor and reports a click of the left mouse button.
#pragma once

#include <QLabel>

class QMouseEvent;

class ClickLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};
