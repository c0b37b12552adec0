// The reader of an import document (the format is described in ConfigDocument.h). It checks the
// whole document before anything is written and lists every fault it finds, each with its JSON
// path, in Russian.
//
// Limits, checked while the document is read (a document beyond them is refused at once):
//   - at most MaxDocumentBytes bytes (64 MiB: an export of about 250,000 accounts);
//   - values nested at most MaxDocumentDepth deep (an export nests 5 deep);
//   - at most MaxDocumentValues JSON values in all, and at most MaxAccounts accounts.
// The text must be UTF-8, hold no NUL byte and nothing but blanks after the document's end.
#pragma once

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/GeneralSettings.h"
#include "model/UserList.h"

inline constexpr std::size_t MaxDocumentBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t MaxDocumentDepth = 16;
inline constexpr std::size_t MaxDocumentValues = 4'000'000;

// A fault of an import document: where it is (a JSON path such as "$.users[2].name") and what
// is wrong there (code page 1251).
struct DocumentProblem {
  std::string path;
  std::string message;
};

struct ImportedConfiguration {
  GeneralSettings settings;
  std::unique_ptr<TUserListClass> users = std::make_unique<TUserListClass>();
  // Every fault found; the configuration means nothing unless this is empty.
  std::vector<DocumentProblem> problems;
  // The accounts the document gives no password for (their password is empty in `users`): the
  // index in `users` and the account's path.
  std::vector<std::pair<int, std::string>> withoutPassword;
};

// The text of a document from a stream: at most MaxDocumentBytes + 1 bytes are read, so that a
// longer one is refused by ReadImportDocument without being read whole.
std::string ReadDocumentText(std::istream& in);

// Reads and checks a whole import document: its syntax and limits, the format version, every
// field's presence and type, no unknown field, no repeated field, the rules of every setting and
// account (the same as the window's), and that the Administrator is among the accounts.
// `current` is the accounts as stored now, when known: the Administrator must keep its name and
// role, and only a password that differs from the account's stored one is checked as a new one.
ImportedConfiguration ReadImportDocument(std::string_view text, const TUserListClass* current = nullptr);

// Whether the two lists hold the same accounts, field by field, in the same order, by what each
// field means: an address list by its rows and mode, a report access by the reports it opens
// (as the document shows them).
bool SameAccounts(const TUserListClass& a, const TUserListClass& b);
