/*
 * Converts the program's code page 1251 text to UTF-8 for the console and reads input lines and
 * file names.
 */
#include "ConsoleText.h"

#include <istream>

#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "common/VisibleText.h"

std::string ConsoleText(std::string_view ansi) {
  // CR LF pairs are joined first, or VisibleLines would meet their CR.
  return VisibleLines(ReplaceSubstring(cp1251::ToUtf8(ansi), "\r\n", "\n", rfReplaceAll));
}

std::string ConsoleValue(std::string_view ansi) { return VisibleText(cp1251::ToUtf8(ansi)); }

std::optional<std::string> ReadLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // getline removes only the LF.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
