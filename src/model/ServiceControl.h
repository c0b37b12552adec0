// The server's Windows service: installing and removing it with the server executable's own
// switches, starting and stopping it with NET through a batch file whose output is shown to the
// operator, and opening the service console. Texts are code page 1251.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct PlatformServices;

// Shows the operator a box with a caption, a text, the information icon and OK, and returns
// when it has been closed.
using ShowInformation = std::function<void(std::string_view caption, std::string_view text)>;

// The server's installation and the service's name, fixed; the two files are the batch's and its
// output's.
inline constexpr std::string_view ServerExecutable = "C:\\VIRE\\Tarvex\\TarvexWebService.exe";
inline constexpr std::string_view ServiceName = "VarnelService";
inline constexpr std::string_view ServiceBatchFile = "C:\\VIRE\\Tarvex\\NetStart.bat";
inline constexpr std::string_view ServiceResultFile = "C:\\VIRE\\Tarvex\\NetStartResult.txt";
// The command line that runs the batch with its standard output in the result file.
inline constexpr std::string_view ServiceBatchCommandLine =
    "C:\\VIRE\\Tarvex\\NetStart.bat > \"C:\\VIRE\\Tarvex\\NetStartResult.txt\"";

// Starts the server executable with "/INSTALL" (install) or "/UNINSTALL" without waiting for it,
// then tells the operator that the command was sent, whether or not the program could start.
// Raises AppError when the server executable is missing (naming it where this system keeps it);
// then nothing is started.
void SendServiceSetupCommand(const PlatformServices& services, bool install, const ShowInformation& show);

// Runs "NET START VarnelService" (start) or "NET STOP VarnelService" through the batch file,
// waiting without a time limit, and shows what NET printed, converted from the console's code
// page. Raises AppError when the server executable is missing (nothing is written), when the
// batch file cannot be written, when the batch cannot be started, and when NET printed fewer
// than two lines; where the system collects what NET printed on its standard error (its reason),
// that follows the failure text on a line of its own, and the result text when NET succeeded.
// Once the batch file is written, the result file and then the batch file are
// deleted on every path: after the result box has been closed, or before the error leaves.
void ControlService(const PlatformServices& services, bool start, const ShowInformation& show);

// The service console: the Windows directory followed by "system32\services.msc".
std::string ServiceConsolePath();

// Opens the service console for the server's service. Raises AppError, saying how to manage the
// service, when this machine has nothing that can show it.
void OpenServiceConsole(const PlatformServices& services);
