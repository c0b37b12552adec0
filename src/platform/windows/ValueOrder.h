// The order in which the program created a key's values, kept beside the registry, which does
// not keep it (Windows lists a key's values about in creation order, Wine by name).
//
// The record of a key is ValueOrder\<key path> below the program's own key: REG_BINARY pieces
// "n00000000", "n00000001", ... each a list of names (RegistryJournalCodec.h). A value's name is
// appended when the value is created; a name listed more than once (a value created again after
// an undone creation) ranks by its last place. Values that others created follow the listed
// ones in the registry's own order.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/windows/RegistryCalls.h"

class ValueOrder {
 public:
  // `root`: the full path of the order records.
  ValueOrder(std::wstring root, reg::KeyCache& keys) : root_(std::move(root)), keys_(keys) {}

  // The full path of the order record of a key (relative to the store's root).
  std::wstring Full(const std::wstring& rel) const { return reg::Join(root_, rel); }
  // Appends the names to the key's record, creating it when missing.
  LONG Append(const std::wstring& rel, std::span<const std::wstring> names);
  // Makes an empty record when the key has none.
  LONG Ensure(const std::wstring& rel);
  // Puts the key's values (in the registry's own order) in creation order; `pending` are the
  // names of values created after the record, in their order.
  void Sort(const std::wstring& rel, std::vector<reg::RawValue>& values, std::span<const std::wstring> pending);
  // Forgets what it knows of the records: after keys were removed, renamed or rebuilt.
  void Forget() { nextPiece_.clear(); }

 private:
  // The number of the key's next piece, kept here once counted.
  LONG NextPiece(const std::wstring& rel, std::size_t*& next);

  std::wstring root_;
  reg::KeyCache& keys_;
  std::map<std::wstring, std::size_t> nextPiece_;  // by relative path in capitals
};
