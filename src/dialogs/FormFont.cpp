#include "FormFont.h"

#include "platform/DesktopSession.h"

QString FormFamily(const char* family) { return QString::fromStdString(DesktopFamilyFor(family)); }

QFont FormFont(QFont base, const char* family, int pixelSize) {
  base.setFamilies(QStringList{FormFamily(family)});
  base.setPixelSize(pixelSize);
  return base;
}
