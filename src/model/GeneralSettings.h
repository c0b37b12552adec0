// The general settings: eight values in the settings key that the server, its client part and
// this program read.
//
//   Software\Kestrine\Varnel\   RegRequest      REG_DWORD  1: web users must log in
//                               SvodnRep        REG_DWORD  1: summary reports over the network
//                               ComputerName    REG_SZ     the server computer, for the client
//                               PeriodAllSmena  REG_DWORD  0: opening and closing date, 1: opening
//                                                          date of a shift; -1 neither chosen
//                               ServerTCPPort   REG_DWORD  the port the server listens on
//                               ClientTCPPort   REG_DWORD  the port the client connects to
//                               UseDCOM         REG_DWORD  1: DCOM, 0: TCP/IP
//                               ClientTab       REG_DWORD  1: the client page was on view at the
//                                                          last save
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ReloadSignal.h"

class Registry;

struct GeneralSettings {
  bool RegRequest = true;
  bool SvodnRep = true;
  std::string ComputerName = "LOCALHOST";  // code page 1251
  std::int32_t PeriodAllSmena = 0;         // 0 or 1; -1 when neither option is chosen
  std::int32_t ServerTCPPort = 6110;
  std::int32_t ClientTCPPort = 6110;
  bool UseDCOM = true;
  bool ClientTab = true;

  bool operator==(const GeneralSettings&) const = default;
};

// The refusal of a server address that holds a character code page 1251 cannot hold.
std::string ComputerNameOutsideCodePageMessage();

// The refusal of Save when the accounts' keys cannot be prepared for writing.
std::string SaveRefusedMessage();

// Reads the settings, each absent value taking its default. Opens the settings key for writing
// and creates it when missing; nothing when it cannot be opened. A stored value of the wrong
// type raises AppError naming it ("Invalid data type for '%s'", "Failed to get data for '%s'").
// A stored PeriodAllSmena below -1 counts as -1, above 1 as 1.
std::optional<GeneralSettings> LoadGeneralSettings(Registry& registry);

// Writes the eight values in the order of the table above, committed together. Returns false,
// writing nothing, when the settings key cannot be opened; a failed write raises AppError
// "Failed to set data for '%s'" and leaves the values before it written.
bool SaveGeneralSettings(Registry& registry, const GeneralSettings& settings);
