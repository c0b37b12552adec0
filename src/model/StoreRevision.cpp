#include "StoreRevision.h"

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "platform/Registry.h"

namespace {

constexpr std::string_view kRevision = "Revision";
constexpr std::string_view kReloadPending = "ReloadPending";

std::optional<std::int32_t> ReadNumber(Registry& store, std::string_view name) {
  const auto key = store.OpenKeyReadOnly(ProgramKey);
  if (!key) return std::nullopt;
  const auto value = store.ReadValue(*key, name);
  // A value of another kind (not written by this program) counts as absent; it is rewritten.
  if (!value || value->type != RegType::DWord || value->data.size() != 4) return std::nullopt;
  return Registry::IntegerData(*value, name);
}

RegKey WritableProgramKey(Registry& store) {
  const auto key = store.OpenKey(ProgramKey);
  if (!key) throw AppError(SaveRefusedMessage());
  return *key;
}

}  // namespace

StoreRevision ReadStoreRevision(Registry& store) {
  return static_cast<StoreRevision>(ReadNumber(store, kRevision).value_or(0));
}

StoreRevision RecordChange(Registry& store) {
  RegistryTransaction transaction(store);
  const StoreRevision next = ReadStoreRevision(store) + 1;
  store.WriteInteger(WritableProgramKey(store), kRevision, static_cast<std::int32_t>(next));
  transaction.Commit();
  return next;
}

bool ReloadPending(Registry& store) { return ReadNumber(store, kReloadPending).value_or(0) != 0; }

std::optional<std::string> TellServer(Registry& store, const MachineRoot& root, bool changed) {
  StoreRevision told = 0;
  bool pending = false;
  {
    RegistryTransaction snapshot(store, Registry::Access::Read);
    pending = ReloadPending(store);
    told = ReadStoreRevision(store);
    snapshot.Commit();
  }
  if (!changed && !pending) return std::nullopt;
  try {
    WriteReloadSignal(root);
  } catch (const AppError& error) {
    if (!pending) {
      // Kept for a later run. Should even this fail, the operator still learns that the server
      // was not told.
      try {
        RegistryTransaction transaction(store);
        store.WriteInteger(WritableProgramKey(store), kReloadPending, 1);
        transaction.Commit();
      } catch (const AppError&) {
      }
    }
    return error.Message();
  }
  if (pending) {
    RegistryTransaction transaction(store);
    // A change recorded after the signal was written may have landed after the server reloaded;
    // its writer tells the server itself, or keeps the signal owed when it cannot.
    if (ReadStoreRevision(store) == told) store.WriteInteger(WritableProgramKey(store), kReloadPending, 0);
    transaction.Commit();
  }
  return std::nullopt;
}

std::string ServerNotToldMessage(std::string_view failure) {
  // The system's reason, behind the file's name in the message of the file layer.
  const std::string prefix = FormatText("Cannot create file \"%s\". ", ReloadSignalFile);
  const std::string_view reason = failure.starts_with(prefix) ? failure.substr(prefix.size()) : failure;
  return FormatText(Ansi("Изменения сохранены, но сервер не уведомлен: не удалось записать файл \"%s\" ("),
                    ReloadSignalFile) +
         std::string(reason) + Ansi("). Сервер будет уведомлен при следующем изменении");
}
