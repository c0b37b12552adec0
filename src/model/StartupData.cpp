#include "StartupData.h"

std::unique_ptr<StartupData> ReadStartupData(const PlatformServices& platform) {
  auto data = std::make_unique<StartupData>();
  data->adminRights = HasAdminRights(platform.root);
  if (!data->adminRights) return data;
  // Any error is carried over to the window's guard unchanged, as if raised there.
  try {
    data->store = platform.OpenStore();
    data->usersLoaded = data->users.LoadFromRegistry(*data->store);
  } catch (...) {
    data->failure = std::current_exception();
    return data;
  }
  if (!data->usersLoaded) return data;
  try {
    data->settings = LoadGeneralSettings(*data->store);
  } catch (...) {
    data->settingsFailure = std::current_exception();
  }
  return data;
}
