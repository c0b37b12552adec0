// The main window.
#pragma once

#include <QWidget>

class TWebConfigForm final : public QWidget {
  Q_OBJECT

 public:
  explicit TWebConfigForm(QWidget* parent = nullptr);
};
