// The accounts of a list grouped by name without regard to letter case, kept row by row beside
// the list, so that the first account of a name, and whether another account has a name, are
// found without a scan of the list.
//
// Row i stands for account i. The owner tells the index of every change in the same order as the
// list: an account appended, rewritten in place, or removed (the rows behind it move forward).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/UserEditor.h"

class TUserListClass;

class TUserNameIndex {
 public:
  // One row per account of the list, in list order.
  void Reset(const TUserListClass& users);
  void Append(std::string_view userName, bool enabled);
  void Set(int row, std::string_view userName, bool enabled);
  void Remove(int row);
  int Count() const { return static_cast<int>(rows_.size()); }

  // How the row is drawn: by the first row (in list order) of the same name, enabled or not.
  TUserRowStyle StyleOf(int row) const;
  // Whether a row other than `exceptRow` (-1: none) has the name.
  bool NameTakenByOther(std::string_view userName, int exceptRow) const;
  // Whether the rows of the name include another one besides `row` (the style of those rows
  // follows the first of them).
  bool SharesName(int row) const;

 private:
  struct Member {
    std::uint64_t order;  // rises in list order; rows keep theirs while the list changes
    bool enabled;
  };
  // The rows of one name, in list order: the first one, and the others (nearly always none, so
  // a group of one row costs no allocation of its own).
  struct Group {
    bool empty = true;
    Member first{};
    std::vector<Member> others;
    std::size_t Size() const { return empty ? 0 : 1 + others.size(); }
  };
  struct Row {
    std::uint64_t order;
    Group* group;
  };

  Group& GroupOf(std::string_view userName);
  void Join(Group& group, Member member);
  void Leave(const Row& row);

  std::unordered_map<std::string, Group> groups_;  // by the name in ANSI capitals
  std::vector<Row> rows_;
  std::uint64_t nextOrder_ = 0;
  std::string fold_;  // scratch for look-ups
};
