/*
 * Answers by hash, without walking the user list, whether a name is taken and how its row is
 * drawn. Rows stand in list order and point to groups, one group per name in ANSI capitals; an
 * open-addressed table of group numbers finds the group. The answers hold only while each change
 * of the list is repeated here through Append, Set or Remove, or the index is rebuilt with Reset.
 */
#include "UserNameIndex.h"

#include <algorithm>
#include <functional>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"

namespace {

std::uint32_t HashOf(std::string_view fold) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(fold)); }

// The smallest power of two that holds `count` groups at most half full (at least 16 slots).
std::size_t SlotsFor(std::size_t count) {
  // 8 names fit in 16 slots; 9 need 18, so the size doubles to 32. A power of two lets a mask
  // replace the modulo.
  std::size_t slots = 16;
  while (slots < count * 2) slots *= 2;
  return slots;
}

}  // namespace

void TUserNameIndex::Reset(const TUserListClass& users) {
  const auto count = static_cast<std::size_t>(users.Count());
  rows_.clear();
  groups_.clear();
  names_.clear();
  nextOrder_ = 0;
  rows_.reserve(count);
  groups_.reserve(count);
  slots_.assign(SlotsFor(count), kNoGroup);
  for (const auto& user : users.Items) Append(user->UserName, user->Enabled);
}

// Linear probing that ends at a free slot, which exists because the table is at most half full. On
// a miss `slot` is that free slot, where GroupOf puts a new group.
std::uint32_t TUserNameIndex::Find(std::string_view fold, std::uint32_t hash, std::size_t& slot) const {
  const std::size_t mask = slots_.size() - 1;
  for (slot = hash & mask; slots_[slot] != kNoGroup; slot = (slot + 1) & mask) {
    const Group& group = groups_[slots_[slot]];
    if (group.hash == hash && std::string_view(names_).substr(group.nameAt, group.nameSize) == fold) {
      return slots_[slot];
    }
  }
  return kNoGroup;
}

void TUserNameIndex::Grow() {
  slots_.assign(slots_.size() * 2, kNoGroup);
  const std::size_t mask = slots_.size() - 1;
  // Groups differ in name, so they are placed by their kept hash without comparing texts.
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    std::size_t slot = groups_[g].hash & mask;
    while (slots_[slot] != kNoGroup) slot = (slot + 1) & mask;
    slots_[slot] = g;
  }
}

std::uint32_t TUserNameIndex::GroupOf(std::string_view userName) {
  if (slots_.empty()) slots_.assign(SlotsFor(0), kNoGroup);
  // The name in capitals goes where a new group would keep it; it is taken back when found.
  const std::size_t at = names_.size();
  names_.resize(at + userName.size());
  std::transform(userName.begin(), userName.end(), names_.begin() + static_cast<std::ptrdiff_t>(at), AnsiUpperChar);
  const std::string_view fold = std::string_view(names_).substr(at);
  const std::uint32_t hash = HashOf(fold);
  std::size_t slot = 0;
  const std::uint32_t found = Find(fold, hash, slot);
  if (found != kNoGroup) {
    names_.resize(at);
    return found;
  }
  if (groups_.size() >= kNoGroup - 1) throw AppError("Too many user names");
  const auto group = static_cast<std::uint32_t>(groups_.size());
  groups_.push_back({.nameAt = at, .nameSize = static_cast<std::uint32_t>(userName.size()), .hash = hash});
  // The new group is already in groups_, so Grow places it too; `slot` belongs to the old table
  // and must not be used after that. With 16 slots this happens at the 9th group.
  if (groups_.size() * 2 > slots_.size()) {
    Grow();
  } else {
    slots_[slot] = group;
  }
  return group;
}

// Keeps `first` the member with the lowest order and `others` sorted by order, which the binary
// search below relies on.
void TUserNameIndex::Join(Group& group, Member member) {
  if (group.empty) {
    group.first = member;
    group.empty = false;
    return;
  }
  if (member.order < group.first.order) std::swap(member, group.first);
  const auto at = std::upper_bound(group.others.begin(), group.others.end(), member.order,
                                   [](std::uint64_t order, const Member& m) { return order < m.order; });
  group.others.insert(at, member);
}

void TUserNameIndex::Leave(const Row& row) {
  Group& group = groups_[row.group];
  if (group.first.order == row.order) {
    if (group.others.empty()) {
      // An emptied group keeps its slot and name: freeing the slot would cut the probe chains
      // running through it, and the name may return.
      group.empty = true;
    } else {
      group.first = group.others.front();
      group.others.erase(group.others.begin());
    }
  } else {
    group.others.erase(
        std::find_if(group.others.begin(), group.others.end(), [&](const Member& m) { return m.order == row.order; }));
  }
}

void TUserNameIndex::Append(std::string_view userName, bool enabled) {
  const Row row{nextOrder_++, GroupOf(userName)};
  Join(groups_[row.group], {row.order, enabled});  // the last in list order
  rows_.push_back(row);
}

// The row keeps its order number, so a renamed account joins its new group at its place in the
// list, not at the end.
void TUserNameIndex::Set(int row, std::string_view userName, bool enabled) {
  Row& at = rows_.at(static_cast<std::size_t>(row));
  Leave(at);
  at.group = GroupOf(userName);
  Join(groups_[at.group], {at.order, enabled});
}

// Later rows move up by one but keep their order numbers; gaps do no harm, since orders are only
// compared.
void TUserNameIndex::Remove(int row) {
  if (row < 0 || row >= Count()) throw AppError("List index out of bounds (" + std::to_string(row) + ")");
  const auto at = rows_.begin() + row;
  Leave(*at);
  rows_.erase(at);
}

// The first account of the name decides, as in RowStyleOf: with "anna" enabled and "ANNA" disabled
// below it, both rows are Enabled.
TUserRowStyle TUserNameIndex::StyleOf(int row) const {
  const Row& at = rows_.at(static_cast<std::size_t>(row));
  return groups_[at.group].first.enabled ? TUserRowStyle::Enabled : TUserRowStyle::Disabled;
}

bool TUserNameIndex::NameTakenByOther(std::string_view userName, int exceptRow) const {
  if (slots_.empty()) return false;
  const std::string fold = AnsiUpperCase(userName);
  std::size_t slot = 0;
  const std::uint32_t found = Find(fold, HashOf(fold), slot);
  if (found == kNoGroup) return false;
  const Group& group = groups_[found];
  if (exceptRow < 0 || exceptRow >= Count()) return !group.empty;
  const std::uint64_t except = rows_[static_cast<std::size_t>(exceptRow)].order;
  // Two or more members always include another account; a single one counts only if it is not the
  // excepted row.
  return group.Size() > 1 || (!group.empty && group.first.order != except);
}

bool TUserNameIndex::SharesName(int row) const {
  return groups_[rows_.at(static_cast<std::size_t>(row)).group].Size() > 1;
}
