/*
 * Supplies fonts in the desktop's families and adjusts the application's font by changing a copy
 * and setting that copy back.
 */
#include "FormFont.h"

#include <QApplication>

#include "platform/DesktopSession.h"

QString DesktopFamily(const QString& family) { return QString::fromStdString(DesktopFamilyFor(family.toStdString())); }

QFont FormFont(QFont base, const char* family, int pixelSize) {
  base.setFamilies(QStringList{DesktopFamily(QString::fromUtf8(family))});
  base.setPixelSize(pixelSize);
  return base;
}

void NameApplicationFontByItsFace() {
  QFont font = QApplication::font();
  const QString face = DesktopFamily(font.family());
  // A family that already matches needs no new application font.
  if (face == font.family()) return;
  font.setFamilies(QStringList{face});
  QApplication::setFont(font);
}

void DrawTextsUnshaped() {
  QFont font = QApplication::font();
  // Added to the present strategy, so its other flags stay.
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  QApplication::setFont(font);
}
