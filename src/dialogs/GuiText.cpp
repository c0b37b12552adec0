/*
 * Converts between code page 1251 bytes and QString, going through UTF-16, which is also what
 * QString holds inside.
 */
#include "GuiText.h"

#include "common/Cp1251.h"

QString FromAnsi(std::string_view ansi) {
  const std::u16string text = cp1251::ToUtf16(ansi);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> ToAnsi(const QString& text) {
  return cp1251::FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}
