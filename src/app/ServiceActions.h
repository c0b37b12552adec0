// What the service links of the main window's server page do: install and uninstall the
// server's service, start and stop it, open the service console. Each runs as an event handler
// of the window `parent`: an error ends it and is shown by the standard error display, and its
// boxes are owned by `parent`.
#pragma once

class QWidget;
struct PlatformServices;

// Sends the install command to the server executable and says so.
void SendInstallServiceCommand(QWidget* parent, const PlatformServices& services);
// Asks for confirmation first; only OK sends the uninstall command.
void ConfirmAndSendUninstallServiceCommand(QWidget* parent, const PlatformServices& services);
// Opens the service console with its program.
void OpenServiceConsoleProgram(QWidget* parent, const PlatformServices& services);
// Start and stop through NET: the busy cursor shows while NET runs (it blocks, without a time
// limit), then NET's output is shown.
void StartServerService(QWidget* parent, const PlatformServices& services);
void StopServerService(QWidget* parent, const PlatformServices& services);
