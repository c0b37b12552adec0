/*
 * Moves the general settings between their registry key and a plain structure, and holds two
 * refusal texts shown to the person. Reading starts from the structure's defaults and overwrites
 * what the key holds; writing stores the whole structure. Each direction opens the key first,
 * reports failure to open it through its return value, and then works in one transaction.
 */
#include "GeneralSettings.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/Registry.h"

std::string ComputerNameOutsideCodePageMessage() {
  return Ansi("Адрес сервера Varnel содержит знаки, которых нет в кодовой странице 1251. Исправьте адрес");
}

std::string SaveRefusedMessage() {
  return Ansi("Невозможно сохранить данные. Вероятно, у вас не достаточно прав для этого");
}

std::optional<GeneralSettings> LoadGeneralSettings(Registry& registry) {
  const auto key = registry.OpenKey(SettingsKey);
  if (!key) return std::nullopt;

  // All values come from one state of the store, also while another program writes it.
  RegistryTransaction snapshot(registry, Registry::Access::Read);
  // A value that is absent leaves its field at the default set in the structure. For the flags any
  // number other than 0 counts as true.
  GeneralSettings settings;
  if (auto v = registry.TryReadInteger(*key, "RegRequest")) settings.RegRequest = *v != 0;
  if (auto v = registry.TryReadInteger(*key, "SvodnRep")) settings.SvodnRep = *v != 0;
  if (auto v = registry.TryReadString(*key, "ComputerName")) settings.ComputerName = std::move(*v);
  // A stored 7 becomes 1 and a stored -5 becomes -1, so code that receives the settings meets only
  // -1, 0 or 1.
  if (auto v = registry.TryReadInteger(*key, "PeriodAllSmena")) settings.PeriodAllSmena = std::clamp(*v, -1, 1);
  if (auto v = registry.TryReadInteger(*key, "ServerTCPPort")) settings.ServerTCPPort = *v;
  if (auto v = registry.TryReadInteger(*key, "ClientTCPPort")) settings.ClientTCPPort = *v;
  if (auto v = registry.TryReadInteger(*key, "UseDCOM")) settings.UseDCOM = *v != 0;
  if (auto v = registry.TryReadInteger(*key, "ClientTab")) settings.ClientTab = *v != 0;
  snapshot.Commit();
  return settings;
}

bool SaveGeneralSettings(Registry& registry, const GeneralSettings& settings) {
  const auto key = registry.OpenKey(SettingsKey);
  if (!key) return false;
  // One commit for the eight values. A failed write still stores the values before it, as
  // writing them one by one did.
  RegistryTransaction transaction(registry);
  try {
    registry.WriteBool(*key, "RegRequest", settings.RegRequest);
    registry.WriteBool(*key, "SvodnRep", settings.SvodnRep);
    registry.WriteString(*key, "ComputerName", settings.ComputerName);
    registry.WriteInteger(*key, "PeriodAllSmena", settings.PeriodAllSmena);
    registry.WriteInteger(*key, "ServerTCPPort", settings.ServerTCPPort);
    registry.WriteInteger(*key, "ClientTCPPort", settings.ClientTCPPort);
    registry.WriteBool(*key, "UseDCOM", settings.UseDCOM);
    registry.WriteBool(*key, "ClientTab", settings.ClientTab);
  } catch (const AppError&) {
    // Committing before the rethrow is what keeps the earlier values. If ServerTCPPort fails, the
    // four values before it are kept, the three after it are not attempted, and the caller still
    // gets the error.
    transaction.Commit();
    throw;
  }
  transaction.Commit();
  return true;
}
