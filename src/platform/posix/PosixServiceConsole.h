// The service console on a systemd machine. Windows opens "services.msc"; here the server's unit
// is shown by what manages services on this machine, in this order:
//
//   1. Cockpit's services page, on the unit's own page, in the web browser, when Cockpit's
//      system pages are installed and a browser can be opened (xdg-open): status, start, stop,
//      restart and the unit's log in one place, as the console of Windows offers them;
//   2. otherwise a terminal (x-terminal-emulator) that shows `systemctl status` of the unit and
//      the commands that start and stop it, and stays open until Enter is pressed;
//   3. otherwise nothing is started, and the operator is told how to manage the service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cockpit's services page is installed when this file is.
inline constexpr std::string_view CockpitServicesManifest = "/usr/share/cockpit/systemd/manifest.json";

// The programs found on this machine; empty when not found.
struct ServiceConsoleTools {
  std::string browserOpener;  // opens Cockpit's page; found only when Cockpit's pages are installed
  std::string terminal;       // x-terminal-emulator
};

// The command line (program first) that shows the service's unit, by the order above; empty
// when nothing here can show it. The service name reaches the shell of the terminal as an
// argument, never as part of the script.
std::vector<std::string> ServiceConsoleCommand(std::string_view serviceName, const ServiceConsoleTools& tools);

// What the operator is told when nothing can show the service (code page 1251).
std::string ServiceConsoleHelp(std::string_view serviceName);
