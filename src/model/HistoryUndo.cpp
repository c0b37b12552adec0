#include "HistoryUndo.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "common/Cp1251.h"

void PutBack(ConfigSnapshot& state, RevisionUndo undo, AccountPlaces* places) {
  state.settings = std::move(undo.settings);
  AccountPlaces own;
  AccountPlaces& byFold = places != nullptr ? *places : own;
  if (undo.wholeList) {
    state.users.clear();
    for (auto& entry : undo.entries) {
      if (entry.before) state.users.push_back(std::move(*entry.before));
    }
    byFold.clear();
    return;
  }
  if (byFold.empty()) {
    for (std::size_t i = 0; i < state.users.size(); ++i) byFold.emplace(AnsiUpperCase(state.users[i].UserName), i);
  }
  std::vector<bool> gone(state.users.size(), false);
  bool anyGone = false;
  bool placesKept = true;  // no account's name changed its capitals in place
  // The accounts the revision removed, with the places they stood in.
  std::vector<std::pair<std::int64_t, TUserItem>> back;
  for (auto& entry : undo.entries) {
    const auto found = byFold.find(entry.fold);
    const bool there = found != byFold.end() && !gone[found->second];
    if (!entry.before) {
      if (there) gone[found->second] = anyGone = true;
    } else if (entry.index < 0 && there) {
      placesKept = placesKept && AnsiUpperCase(entry.before->UserName) == found->first;
      state.users[found->second] = std::move(*entry.before);
    } else {
      if (there) gone[found->second] = anyGone = true;
      back.emplace_back(entry.index < 0 ? std::numeric_limits<std::int64_t>::max() : entry.index,
                        std::move(*entry.before));
    }
  }
  // Accounts changed in place only: the list and its places stand as they were.
  if (!anyGone && back.empty() && undo.order.empty()) {
    if (!placesKept) byFold.clear();
    return;
  }
  byFold.clear();
  std::stable_sort(back.begin(), back.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TUserItem> users;
  users.reserve(state.users.size() + back.size());
  auto next = back.begin();
  for (std::size_t i = 0; i < state.users.size(); ++i) {
    if (gone[i]) continue;
    while (next != back.end() && next->first <= static_cast<std::int64_t>(users.size()))
      users.push_back(std::move((next++)->second));
    users.push_back(std::move(state.users[i]));
  }
  for (; next != back.end(); ++next) users.push_back(std::move(next->second));
  if (!undo.order.empty()) {
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < undo.order.size(); ++i) place.emplace(AnsiUpperCase(undo.order[i]), i);
    const auto placeOf = [&place](const TUserItem& user) {
      const auto found = place.find(AnsiUpperCase(user.UserName));
      return found == place.end() ? place.size() : found->second;
    };
    std::stable_sort(users.begin(), users.end(),
                     [&](const TUserItem& a, const TUserItem& b) { return placeOf(a) < placeOf(b); });
  }
  state.users = std::move(users);
}
