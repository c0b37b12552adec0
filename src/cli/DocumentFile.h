// The document an argument of `import` or `diff` names.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

// The text of a document named on the command line (UTF-8; "-" is `in`), at most as much as the
// document reader takes. Raises AppError when the file cannot be read.
std::string ReadDocumentText(const std::string& utf8File, std::istream& in);

// Whether an argument of `diff` names a revision of the history (digits only) rather than a
// file: a file of such a name is given as "./12".
bool IsRevisionArgument(std::string_view argument);
