/*
 * Compares two configurations and lists what differs. Settings are compared as text, by walking
 * the list of names and asking for each value on both sides. Accounts are first paired by their
 * names in capitals; the pairs then tell which accounts were removed, changed or moved, and those
 * after that stayed unpaired were added. Both inputs are only read, and the result holds copies of
 * the names.
 */
#include "ConfigDiff.h"

#include <deque>
#include <unordered_map>

#include "common/Cp1251.h"

namespace {

std::vector<AccountField> ChangedFields(const TUserItem& before, const TUserItem& after) {
  std::vector<AccountField> fields;
  const auto differs = [&fields](bool differ, AccountField field) {
    if (differ) fields.push_back(field);
  };
  // The calls follow the order of AccountField, because the order of the pushes is the order in
  // the result.
  differs(before.UserName != after.UserName, AccountField::UserName);
  differs(before.UserType != after.UserType, AccountField::UserType);
  differs(before.Password != after.Password, AccountField::Password);
  differs(before.AddrList != after.AddrList, AccountField::AddrList);
  differs(before.FullName != after.FullName, AccountField::FullName);
  differs(before.Reports != after.Reports, AccountField::Reports);
  differs(before.Enabled != after.Enabled, AccountField::Enabled);
  return fields;
}

}  // namespace

const std::vector<std::string>& GeneralSettingNames() {
  static const std::vector<std::string> names{"RegRequest",    "SvodnRep",      "ComputerName", "PeriodAllSmena",
                                              "ServerTCPPort", "ClientTCPPort", "UseDCOM",      "ClientTab"};
  return names;
}

std::string GeneralSettingText(const GeneralSettings& s, std::string_view name) {
  if (name == "RegRequest") return s.RegRequest ? "1" : "0";
  if (name == "SvodnRep") return s.SvodnRep ? "1" : "0";
  if (name == "ComputerName") return s.ComputerName;
  if (name == "PeriodAllSmena") return std::to_string(s.PeriodAllSmena);
  if (name == "ServerTCPPort") return std::to_string(s.ServerTCPPort);
  if (name == "ClientTCPPort") return std::to_string(s.ClientTCPPort);
  if (name == "UseDCOM") return s.UseDCOM ? "1" : "0";
  if (name == "ClientTab") return s.ClientTab ? "1" : "0";
  // A name listed in GeneralSettingNames but not handled above would give empty text on both
  // sides, so its changes would go unreported; the two functions have to be extended together.
  return {};
}

ConfigDiff CompareConfigurations(const GeneralSettings& beforeSettings, const TUserListClass& beforeUsers,
                                 const GeneralSettings& afterSettings, const TUserListClass& afterUsers) {
  ConfigDiff diff;
  for (const std::string& name : GeneralSettingNames()) {
    std::string before = GeneralSettingText(beforeSettings, name);
    std::string after = GeneralSettingText(afterSettings, name);
    if (before != after) diff.settings.push_back({name, std::move(before), std::move(after)});
  }

  // For each account before, the account after that it is (-1 when none): the first one not yet
  // taken with the same name in any letter case. The accounts after are found by their names in
  // capitals, in their order, so a large list is matched in one pass over each side.
  std::unordered_map<std::string, std::deque<int>> afterByName;
  afterByName.reserve(afterUsers.Items.size());
  for (std::size_t j = 0; j < afterUsers.Items.size(); ++j) {
    afterByName[AnsiUpperCase(afterUsers.Items[j]->UserName)].push_back(static_cast<int>(j));
  }
  std::vector<int> partner(beforeUsers.Items.size(), -1);
  std::vector<bool> taken(afterUsers.Items.size(), false);
  for (std::size_t i = 0; i < beforeUsers.Items.size(); ++i) {
    const auto found = afterByName.find(AnsiUpperCase(beforeUsers.Items[i]->UserName));
    // An empty queue means that every account after with this name is already paired. With Op and
    // OP before but one op after, Op takes it and OP is reported as removed.
    if (found == afterByName.end() || found->second.empty()) continue;
    partner[i] = found->second.front();
    found->second.pop_front();
    taken[static_cast<std::size_t>(partner[i])] = true;
  }
  int lastPartner = -1;
  for (std::size_t i = 0; i < beforeUsers.Items.size(); ++i) {
    const TUserItem& before = *beforeUsers.Items[i];
    if (partner[i] < 0) {
      diff.accounts.push_back({AccountChangeKind::Removed, before.UserName, {}, static_cast<int>(i), -1});
      continue;
    }
    // Among paired accounts the positions after must rise. Before A, B, C and after C, A, B give
    // 1, 2, 0, and the 0 after 2 sets the flag. Removed accounts are skipped, so a removal alone
    // does not count as a reorder.
    if (partner[i] < lastPartner) diff.orderChanged = true;
    lastPartner = partner[i];
    const TUserItem& after = *afterUsers.Items[static_cast<std::size_t>(partner[i])];
    std::vector<AccountField> fields = ChangedFields(before, after);
    if (!fields.empty()) {
      diff.accounts.push_back(
          {AccountChangeKind::Changed, after.UserName, std::move(fields), static_cast<int>(i), partner[i]});
    }
  }
  for (std::size_t j = 0; j < afterUsers.Items.size(); ++j) {
    if (!taken[j]) {
      diff.accounts.push_back({AccountChangeKind::Added, afterUsers.Items[j]->UserName, {}, -1, static_cast<int>(j)});
    }
  }
  return diff;
}
