// The prompt for the password of the built-in web user "Administrator", asked at start-up.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class TPasswordDlg;
}

class TPasswordDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit TPasswordDlg(QWidget* parent = nullptr);
  ~TPasswordDlg() override;

  // The typed password in code page 1251. OK is only accepted when the page can hold it.
  std::string PasswordText() const;

 public slots:
  void accept() override;

 private:
  std::unique_ptr<Ui::TPasswordDlg> ui_;
};

// Shows a new prompt modally. On OK stores the typed password (code page 1251) into `password`
// and returns true; otherwise leaves it untouched and returns false.
bool AskAdministratorPassword(std::string& password);
