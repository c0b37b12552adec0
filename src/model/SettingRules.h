// The rules of the eight general settings, whichever way they come in: the window's controls, the
// command-line program's NAME=VALUE texts, an imported document. Texts are code page 1251.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/GeneralSettings.h"

// The settings' names, as the store writes them and in the order Save writes them.
inline constexpr std::array<std::string_view, 8> SettingNames = {"RegRequest",     "SvodnRep",      "ComputerName",
                                                                 "PeriodAllSmena", "ServerTCPPort", "ClientTCPPort",
                                                                 "UseDCOM",        "ClientTab"};

// The setting's name as the store writes it, for a name in any letter case; empty when there is
// no such setting.
std::string_view SettingName(std::string_view name);

// Sets one setting from a person's text, as the window's controls can choose it: a yes/no value
// "1"/"0", "true"/"false", "yes"/"no" or its own pair ("dcom"/"tcp" for UseDCOM, "client"/"server"
// for ClientTab); PeriodAllSmena "0" or "1"; a port as the window's port fields read it (the
// error "'%s' is not a valid integer value"); ComputerName as it is. Raises AppError naming the
// setting, then checks the value with SettingProblems' rule.
void SetSettingFromText(GeneralSettings& settings, std::string_view name, std::string_view value);

// The faults of the values themselves, each with the setting's name: ComputerName holding a NUL,
// PeriodAllSmena outside -1 .. 1 (the store's -1 stands for neither option chosen). Every 32-bit
// port is a value the window saves.
struct SettingProblem {
  std::string_view name;
  std::string message;
};
std::vector<SettingProblem> SettingsProblems(const GeneralSettings& settings);

// Raises AppError with the first of SettingsProblems, after "Параметр NAME: ".
void CheckSettings(const GeneralSettings& settings);
