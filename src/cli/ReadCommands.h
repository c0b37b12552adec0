// What varnelctl's reading commands print that the window has no page for: the account list
// for scripts and the service's status, as text for people or JSON for programs (UTF-8).
#pragma once

#include <iosfwd>
#include <string>

#include "platform/ServiceState.h"

class TUserListClass;

// `user list`: one line per account, its fields separated by tabs (name, role, enabled 1 or 0,
// whether a password is set 1 or 0, full name), in the accounts' order; or, as JSON, one array
// of the accounts as `user show --json` gives each.
void PrintUserList(const TUserListClass& users, std::ostream& out, bool json);

// What `service status` found out.
struct ServiceStatus {
  std::string serverFile;  // the server executable where a person finds it (code page 1251)
  bool serverFilePresent = false;
  ServiceState state = ServiceState::Unknown;
};

// Prints the status; whether the service's state is known.
bool PrintServiceStatus(const ServiceStatus& status, std::ostream& out, bool json);
