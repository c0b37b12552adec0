#include "ErrorDisplay.h"

#include <exception>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "dialogs/GuiText.h"
#include "dialogs/MessageBox.h"

QString ApplicationTitle() { return QStringLiteral("Varnel: программа конфигурации"); }

void ShowError(QWidget* parent, std::string_view message) {
  MessageBox::show(parent, QMessageBox::Critical, ApplicationTitle(), FromAnsi(FinishErrorText(message)),
                   QMessageBox::Ok);
}

bool RunGuarded(QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const AppError& error) {
    ShowError(parent, error.Message());
  } catch (const std::exception& error) {
    // Not one of the program's own errors (its text is not code page 1251): shown as it is.
    ShowError(parent, cp1251::FromUtf8(error.what()).value_or(error.what()));
  }
  return false;
}
