/*
 * Builds error texts: puts a subject into a message, closes a message with a full stop and words
 * an errno value in code page 1251.
 */
#include "AppError.h"

#include <cstring>

#include "Cp1251.h"

std::string FormatText(std::string_view format, std::string_view argument) {
  std::string out(format);
  // Only the first mark is replaced, and a "%s" inside the argument stays as it is.
  if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

std::string FinishErrorText(std::string_view message) {
  std::string out(message);
  // Compared as unsigned: where char is signed, Cyrillic letters would be negative and get no full
  // stop.
  if (!out.empty() && static_cast<unsigned char>(out.back()) > static_cast<unsigned char>('.')) {
    out += '.';
  }
  return out;
}

std::string SystemErrorText(int error) {
  return cp1251::FromUtf8(std::strerror(error)).value_or("error " + std::to_string(error));
}
