#include "PosixServiceConsole.h"

#include <cstdio>

#include "common/Cp1251.h"

namespace {

// The systemd unit of a service: its name with ".service" unless it names its own kind.
std::string UnitOf(std::string_view serviceName) {
  std::string unit(serviceName);
  if (unit.find('.') == std::string::npos) unit += ".service";
  return unit;
}

// The text with every byte outside letters, digits and "-._@" as %XX, for a place in a URL.
std::string PercentEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '_' || byte == '@';
    if (plain) {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// Shown in the terminal: the unit's status, how to start and stop it, and a wait for Enter so
// the window stays open. The unit comes in as "$1".
constexpr const char* kTerminalScript =
    "systemctl status --no-pager -- \"$1\"\n"
    "echo\n"
    "echo \"Запуск, останов и перезапуск службы (от имени администратора):\"\n"
    "echo \"  systemctl start $1\"\n"
    "echo \"  systemctl stop $1\"\n"
    "echo \"  systemctl restart $1\"\n"
    "echo\n"
    "printf '%s' \"Нажмите Enter, чтобы закрыть это окно. \"\n"
    "read -r answer\n";

}  // namespace

std::vector<std::string> ServiceConsoleCommand(std::string_view serviceName, const ServiceConsoleTools& tools) {
  const std::string unit = UnitOf(cp1251::ToUtf8(serviceName));
  if (!tools.browserOpener.empty()) {
    return {tools.browserOpener, "https://localhost:9090/system/services#/" + PercentEncoded(unit)};
  }
  if (!tools.terminal.empty()) return {tools.terminal, "-e", "/bin/sh", "-c", kTerminalScript, "sh", unit};
  return {};
}

std::string ServiceConsoleHelp(std::string_view serviceName) {
  const std::string name(serviceName);
  return Ansi("На этом компьютере нет программы управления службами (Cockpit или эмулятора терминала).\r\n") +
         Ansi("Управляйте службой \"") + name + Ansi("\" командами от имени администратора:\r\n") +
         "systemctl status " + name + "\r\nsystemctl start " + name + "\r\nsystemctl stop " + name +
         Ansi("\r\n(запуск и останов службы доступны и по ссылкам на этой странице)");
}
