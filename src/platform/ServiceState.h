// The state of an operating-system service, as far as the system tells it.
#pragma once

#include <string_view>

enum class ServiceState {
  Running,
  Stopped,
  NotInstalled,
  Unknown,  // the system's service manager could not be asked
};

// The state of the service of that name (code page 1251). Asks the service manager and waits for
// its answer.
ServiceState QueryServiceState(std::string_view serviceName);
