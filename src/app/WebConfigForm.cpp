#include "WebConfigForm.h"

TWebConfigForm::TWebConfigForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WebConfigForm"));
  setWindowTitle(QStringLiteral("Tarvex Varnel: программа конфигурации"));
  setMinimumSize(630, 500);
}
