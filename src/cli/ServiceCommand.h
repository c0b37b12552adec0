// varnelctl's service commands: what the service links of the window do, with the service's
// state asked of the service manager afterwards, so that the command succeeds only when the
// service is in the state asked for.
#pragma once

#include <chrono>
#include <string_view>

#include "model/ServiceControl.h"

struct PlatformServices;

// How long install and uninstall wait for the server executable, started without waiting, to
// register or remove the service.
inline std::chrono::milliseconds ServiceSetupWait{10000};

// Runs "install", "uninstall", "start" or "stop". Returns normally when the service is in the
// state asked for (already before, for start and stop: then NET is not run and `show` says so);
// otherwise raises AppError with NET's message, when it gave one, and the state the service is
// in.
void RunServiceCommand(const PlatformServices& platform, std::string_view action, const ShowInformation& show);
