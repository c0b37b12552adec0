/*
 * Keeps keys and values in maps that are looked up by capitals. A path is folded and mapped to an
 * id in ids_, and the id leads to the key's data in keys_; the two maps must be changed together.
 * Ids are not reused, so a handle to a deleted key finds nothing, even after the same path is
 * opened again.
 */
#include "MemoryRegistry.h"

#include "common/AppError.h"
#include "common/Cp1251.h"

std::string MemoryRegistry::FoldedPath(std::string_view path) {
  std::string folded;
  for (const std::string_view part : SplitKeyPath(path)) {
    if (!folded.empty()) folded += '\\';
    folded += AnsiUpperCase(part);
  }
  return folded;
}

MemoryRegistry::Key* MemoryRegistry::Find(const RegKey& key) {
  const auto it = keys_.find(key.id);
  return it == keys_.end() ? nullptr : &it->second;
}

std::optional<RegKey> MemoryRegistry::OpenKey(std::string_view path) {
  const std::string folded = FoldedPath(path);
  // The keys above it exist too, as in the real store.
  for (std::size_t at = folded.find('\\'); at != std::string::npos; at = folded.find('\\', at + 1)) {
    const std::string above = folded.substr(0, at);
    if (!ids_.contains(above)) {
      ids_.emplace(above, nextId_);
      keys_[nextId_].path = above;
      ++nextId_;
    }
  }
  auto [it, created] = ids_.emplace(folded, nextId_);
  if (created) {
    keys_[nextId_].path = folded;
    ++nextId_;
  }
  return RegKey{it->second, true};
}

std::optional<RegKey> MemoryRegistry::OpenKeyReadOnly(std::string_view path) {
  const auto it = ids_.find(FoldedPath(path));
  if (it == ids_.end()) return std::nullopt;
  return RegKey{it->second, false};
}

bool MemoryRegistry::DeleteKey(std::string_view path) {
  const std::string folded = FoldedPath(path);
  // The trailing backslash limits the match to real subkeys: deleting "A" takes "A\B" along but
  // leaves "AB".
  const std::string below = folded + '\\';
  for (auto it = ids_.begin(); it != ids_.end();) {
    if (it->first == folded || it->first.starts_with(below)) {
      keys_.erase(it->second);
      it = ids_.erase(it);
    } else {
      ++it;
    }
  }
  // Deleting a key that does not exist also succeeds.
  return true;
}

std::vector<std::string> MemoryRegistry::GetValueNames(const RegKey& key) {
  std::vector<std::string> names;
  if (const Key* k = Find(key)) {
    names.reserve(k->values.size());
    for (const auto& [name, value] : k->values) names.push_back(name);
  }
  return names;
}

std::optional<RegValue> MemoryRegistry::ReadValue(const RegKey& key, std::string_view name) {
  const Key* k = Find(key);
  if (k == nullptr) return std::nullopt;
  const auto it = k->byFold.find(AnsiUpperCase(name));
  if (it == k->byFold.end()) return std::nullopt;
  return k->values[it->second].second;
}

void MemoryRegistry::WriteValue(const RegKey& key, std::string_view name, const RegValue& value) {
  Key* k = Find(key);
  if (k == nullptr) throw AppError(FormatText("Failed to set data for '%s'", name));
  // byFold holds positions in `values`. The size before the append is the position of a new value;
  // for a known name emplace changes nothing and yields the old position, so "Port" written again
  // as "PORT" keeps its place and first spelling.
  auto [it, created] = k->byFold.emplace(AnsiUpperCase(name), k->values.size());
  if (created) {
    k->values.emplace_back(std::string(name), value);
  } else {
    k->values[it->second].second = value;
  }
}
