// The handlers of the five service links on the server page: install and uninstall the server's
// service, start and stop it, open the service console. Each runs as an event handler of the
// window `parent`: an error ends it and is shown by the standard error display.
#pragma once

class QWidget;
struct PlatformServices;

void labInstallServiceClick(QWidget* parent, const PlatformServices& services);
// Asks for confirmation first; only OK uninstalls.
void labUninstallServiceClick(QWidget* parent, const PlatformServices& services);
void Label12Click(QWidget* parent, const PlatformServices& services);
// Start and stop: the window shows a busy cursor while NET runs (it blocks, without a time limit).
void Label18Click(QWidget* parent, const PlatformServices& services);
void Label22Click(QWidget* parent, const PlatformServices& services);
