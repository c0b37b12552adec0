/*
 * Gets a document's text from a file or from the given stream, and tells revision numbers from
 * file names.
 */
#include "DocumentFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "document/ConfigDocumentReader.h"

std::string ReadDocumentText(const std::string& utf8File, std::istream& in) {
  if (utf8File == "-") return ReadDocumentText(in);
  std::ifstream file(std::filesystem::path(std::u8string(utf8File.begin(), utf8File.end())), std::ios::binary);
  if (!file.is_open()) {
    // A name that has no form in code page 1251 goes into the message unconverted.
    throw AppError(FormatText(Ansi("Не удалось прочитать файл \"%s\""), cp1251::FromUtf8(utf8File).value_or(utf8File)));
  }
  // An empty file reads as nothing: the document check names that.
  return ReadDocumentText(file);
}

bool IsRevisionArgument(std::string_view argument) {
  // all_of is true for an empty range, hence the first test: "12" passes, while "" and "12a" do
  // not.
  return !argument.empty() &&
         std::all_of(argument.begin(), argument.end(), [](char c) { return c >= '0' && c <= '9'; });
}
