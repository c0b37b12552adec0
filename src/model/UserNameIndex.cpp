#include "UserNameIndex.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"

namespace {

void FoldInto(std::string& fold, std::string_view name) {
  fold.resize(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) fold[i] = AnsiUpperChar(name[i]);
}

}  // namespace

void TUserNameIndex::Reset(const TUserListClass& users) {
  groups_.clear();
  rows_.clear();
  nextOrder_ = 0;
  groups_.reserve(static_cast<std::size_t>(users.Count()));
  rows_.reserve(static_cast<std::size_t>(users.Count()));
  for (const auto& user : users.Items) Append(user->UserName, user->Enabled);
}

TUserNameIndex::Group& TUserNameIndex::GroupOf(std::string_view userName) {
  FoldInto(fold_, userName);
  return groups_[fold_];
}

void TUserNameIndex::Join(Group& group, Member member) {
  const auto at = std::upper_bound(group.members.begin(), group.members.end(), member.order,
                                   [](std::uint64_t order, const Member& m) { return order < m.order; });
  group.members.insert(at, member);
}

void TUserNameIndex::Leave(const Row& row) {
  auto& members = row.group->members;
  members.erase(std::find_if(members.begin(), members.end(),
                             [&](const Member& m) { return m.order == row.order; }));
  // An empty group stays: the same name is often given again, and its node costs little.
}

void TUserNameIndex::Append(std::string_view userName, bool enabled) {
  Group& group = GroupOf(userName);
  const Row row{nextOrder_++, &group};
  group.members.push_back({row.order, enabled});
  rows_.push_back(row);
}

void TUserNameIndex::Set(int row, std::string_view userName, bool enabled) {
  Row& at = rows_.at(static_cast<std::size_t>(row));
  Leave(at);
  at.group = &GroupOf(userName);
  Join(*at.group, {at.order, enabled});
}

void TUserNameIndex::Remove(int row) {
  if (row < 0 || row >= Count()) throw AppError("List index out of bounds (" + std::to_string(row) + ")");
  const auto at = rows_.begin() + row;
  Leave(*at);
  rows_.erase(at);
}

TUserRowStyle TUserNameIndex::StyleOf(int row) const {
  const Row& at = rows_.at(static_cast<std::size_t>(row));
  return at.group->members.front().enabled ? TUserRowStyle::Enabled : TUserRowStyle::Disabled;
}

bool TUserNameIndex::NameTakenByOther(std::string_view userName, int exceptRow) const {
  std::string fold;
  FoldInto(fold, userName);
  const auto found = groups_.find(fold);
  if (found == groups_.end()) return false;
  const auto& members = found->second.members;
  if (exceptRow < 0 || exceptRow >= Count()) return !members.empty();
  const Row& except = rows_[static_cast<std::size_t>(exceptRow)];
  return std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.order != except.order; });
}

bool TUserNameIndex::SharesName(int row) const {
  return rows_.at(static_cast<std::size_t>(row)).group->members.size() > 1;
}
