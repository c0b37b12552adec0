/*
 * Parses, applies and checks the general settings. SetSettingFromText works on a copy, has
 * CheckSettings test the whole copy and only then replaces the caller's settings, so an error
 * leaves them as they were. SettingsProblems gathers the faults, and CheckSettings raises the
 * first of them.
 */
#include "SettingRules.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/AccountRules.h"

namespace {

// Only the value is lowercased, so yes and no must be passed in lower case. For UseDCOM "TCP"
// gives false; an unlisted word raises the error.
bool YesNo(std::string_view name, std::string_view value, std::string_view yes, std::string_view no) {
  const std::string lower = AnsiLowerCase(value);
  if (lower == "1" || lower == "true" || lower == "yes" || lower == yes) return true;
  if (lower == "0" || lower == "false" || lower == "no" || lower == no) return false;
  throw AppError(FormatText(Ansi("Параметр %s: ожидается 1 или 0"), name));
}

}  // namespace

std::string_view SettingName(std::string_view name) {
  for (const std::string_view known : SettingNames) {
    // Returns the view of the constant table, not of the argument, so the result stays valid after
    // the caller's text is gone.
    if (AnsiSameText(known, name)) return known;
  }
  return {};
}

void SetSettingFromText(GeneralSettings& settings, std::string_view name, std::string_view value) {
  // An unknown name gives an empty view, which matches no branch and reaches the final else, where
  // the name is reported as it was typed.
  const std::string_view known = SettingName(name);
  GeneralSettings changed = settings;
  if (known == "ComputerName") {
    changed.ComputerName = value;
  } else if (known == "RegRequest") {
    changed.RegRequest = YesNo(known, value, "yes", "no");
  } else if (known == "SvodnRep") {
    changed.SvodnRep = YesNo(known, value, "yes", "no");
  } else if (known == "UseDCOM") {
    changed.UseDCOM = YesNo(known, value, "dcom", "tcp");
  } else if (known == "ClientTab") {
    changed.ClientTab = YesNo(known, value, "client", "server");
  } else if (known == "PeriodAllSmena") {
    // Narrower than SettingsProblems, which also accepts -1: a person has to choose one of the two
    // options.
    if (value != "0" && value != "1") {
      throw AppError(
          Ansi("Параметр PeriodAllSmena: ожидается 0 (дата открытия И дата закрытия) или 1 (дата открытия)"));
    }
    changed.PeriodAllSmena = value == "1" ? 1 : 0;
  } else if (known == "ServerTCPPort") {
    changed.ServerTCPPort = ParseInteger(value);
  } else if (known == "ClientTCPPort") {
    changed.ClientTCPPort = ParseInteger(value);
  } else {
    throw AppError(FormatText(Ansi("Неизвестный параметр \"%s\""), name));
  }
  // Checks all the settings, so a fault already present in another one also stops this change.
  CheckSettings(changed);
  settings = std::move(changed);
}

std::vector<SettingProblem> SettingsProblems(const GeneralSettings& settings) {
  std::vector<SettingProblem> problems;
  if (settings.ComputerName.find('\0') != std::string::npos) {
    problems.push_back({"ComputerName", NulInTextMessage("ComputerName")});
  }
  if (settings.PeriodAllSmena < -1 || settings.PeriodAllSmena > 1) {
    problems.push_back({"PeriodAllSmena", Ansi("ожидается -1, 0 или 1")});
  }
  return problems;
}

void CheckSettings(const GeneralSettings& settings) {
  const std::vector<SettingProblem> problems = SettingsProblems(settings);
  if (!problems.empty()) {
    throw AppError(FormatText(Ansi("Параметр %s: "), problems.front().name) + problems.front().message);
  }
}
