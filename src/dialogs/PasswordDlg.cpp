#include "PasswordDlg.h"

#include <QPalette>
#include <QScopeGuard>

#include "common/Cp1251.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/FormFont.h"
#include "dialogs/GuiText.h"
#include "ui_PasswordDlg.h"

namespace {

// The prompt's texts are drawn in Tahoma (or what the system has in its place) at pixel sizes.
void UseTahoma(QWidget& widget, int pixelSize) { widget.setFont(FormFont(widget.font(), kFormsFamily, pixelSize)); }

}  // namespace

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TPasswordDlg>()) {
  ui_->setupUi(this);
  UseTahoma(*ui_->Label1, 13);
  UseTahoma(*ui_->Label2, 11);
  QPalette note = ui_->Label2->palette();
  note.setColor(ui_->Label2->foregroundRole(), Qt::blue);
  ui_->Label2->setPalette(note);
  UseTahoma(*ui_->OKBtn, 16);
  UseTahoma(*ui_->CancelBtn, 16);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  connect(ui_->OKBtn, &QPushButton::clicked, this, &TPasswordDlg::accept);
  connect(ui_->CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::reject);
}

TPasswordDlg::~TPasswordDlg() = default;

std::string TPasswordDlg::PasswordText() const { return ToAnsi(ui_->Password->text()).value_or(std::string()); }

void TPasswordDlg::accept() {
  // The stored password is code page 1251 text: a character the page lacks can never match
  // it, and replacing it with another would let a different password through.
  if (!ToAnsi(ui_->Password->text())) {
    ShowError(this, Ansi("Пароль содержит знаки, которых нет в кодовой странице 1251"));
    return;
  }
  QDialog::accept();
}

bool AskAdministratorPassword(std::string& password) {
  // Taken down when the event loop next runs: after the main window that it opens has been shown,
  // which its end (its native window and painting buffer given back) would otherwise hold up.
  auto* dialog = new TPasswordDlg;
  const auto takeDown = qScopeGuard([dialog] { dialog->deleteLater(); });
  if (dialog->exec() != QDialog::Accepted) return false;
  password = dialog->PasswordText();
  return true;
}
