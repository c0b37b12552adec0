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
  // a group of one row costs no allocation of its own). A group that loses its last row stays,
  // for the same name is often given again.
  struct Group {
    std::size_t nameAt;  // the name in ANSI capitals, in names_
    std::uint32_t nameSize;
    std::uint32_t hash;  // of that name
    bool empty = true;
    Member first{};
    std::vector<Member> others{};
    std::size_t Size() const { return empty ? 0 : 1 + others.size(); }
  };
  struct Row {
    std::uint64_t order;
    std::uint32_t group;
  };
  static constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

  // The group of the name, added when there is none.
  std::uint32_t GroupOf(std::string_view userName);
  // The group of a name already in capitals, or kNoGroup; `slot` is where it is or would go.
  std::uint32_t Find(std::string_view fold, std::uint32_t hash, std::size_t& slot) const;
  void Grow();
  void Join(Group& group, Member member);
  void Leave(const Row& row);

  // The groups by name: an open-addressing table (linear probing, a power of two in size, at most
  // half full) of group numbers, over the groups and their names in capitals one after another.
  std::vector<std::uint32_t> slots_;
  std::vector<Group> groups_;
  std::string names_;
  std::vector<Row> rows_;
  std::uint64_t nextOrder_ = 0;
};
