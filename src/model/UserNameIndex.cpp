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
  Group& group = *row.group;
  if (group.first.order == row.order) {
    if (group.others.empty()) {
      group.empty = true;
    } else {
      group.first = group.others.front();
      group.others.erase(group.others.begin());
    }
  } else {
    group.others.erase(std::find_if(group.others.begin(), group.others.end(),
                                    [&](const Member& m) { return m.order == row.order; }));
  }
  // An empty group stays: the same name is often given again, and its node costs little.
}

void TUserNameIndex::Append(std::string_view userName, bool enabled) {
  Group& group = GroupOf(userName);
  const Row row{nextOrder_++, &group};
  Join(group, {row.order, enabled});  // the last in list order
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
  return at.group->first.enabled ? TUserRowStyle::Enabled : TUserRowStyle::Disabled;
}

bool TUserNameIndex::NameTakenByOther(std::string_view userName, int exceptRow) const {
  std::string fold;
  FoldInto(fold, userName);
  const auto found = groups_.find(fold);
  if (found == groups_.end()) return false;
  const Group& group = found->second;
  if (exceptRow < 0 || exceptRow >= Count()) return !group.empty;
  const std::uint64_t except = rows_[static_cast<std::size_t>(exceptRow)].order;
  return group.Size() > 1 || (!group.empty && group.first.order != except);
}

bool TUserNameIndex::SharesName(int row) const {
  return rows_.at(static_cast<std::size_t>(row)).group->Size() > 1;
}
