/*
 * Cuts command texts at blanks or at the first ">" by scanning views of the caller's text, then
 * returns copies that outlive it.
 */
#include "platform/CommandLine.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Unquoted(std::string_view text) {
  text = TrimBlanks(text);
  // The size test keeps a lone quote, which is both front and back, from being stripped. Blanks
  // inside the quotes stay.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return std::string(text);
}

}  // namespace

ProgramCommandLine SplitProgramCommandLine(std::string_view commandLine) {
  const std::string_view line = TrimBlanks(commandLine);
  // Without a blank this stops at the line's end, so the arguments come out empty.
  std::size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  return {std::string(line.substr(0, blank)), std::string(TrimBlanks(line.substr(blank)))};
}

std::vector<std::string> SplitAtBlanks(std::string_view arguments) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < arguments.size()) {
    while (at < arguments.size() && IsBlank(arguments[at])) ++at;
    const std::size_t start = at;
    while (at < arguments.size() && !IsBlank(arguments[at])) ++at;
    // Trailing blanks leave `start` at the end, where no part is added.
    if (at > start) parts.emplace_back(arguments.substr(start, at - start));
  }
  return parts;
}

BatchCommandLine ParseBatchCommandLine(std::string_view commandLine) {
  // With nothing after the ">", the output is an empty name, not nullopt.
  const std::size_t arrow = commandLine.find('>');
  if (arrow == std::string_view::npos) return {Unquoted(commandLine), std::nullopt};
  return {Unquoted(commandLine.substr(0, arrow)), Unquoted(commandLine.substr(arrow + 1))};
}
