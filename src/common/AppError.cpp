#include "AppError.h"

std::string FormatText(std::string_view format, std::string_view argument) {
  std::string out(format);
  if (const auto at = out.find("%s"); at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

std::string FinishErrorText(std::string_view message) {
  std::string out(message);
  if (!out.empty() && static_cast<unsigned char>(out.back()) > static_cast<unsigned char>('.')) {
    out += '.';
  }
  return out;
}
