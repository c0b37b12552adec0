/*
 * Answers what can be answered on the console before a window exists, supplies the window's icon,
 * and turns a fatal toolkit message into a plain exit. AnswerWithoutWindow reads the arguments
 * first and looks for a display only when none of them asked for help or the version, so both work
 * on a machine without one. DisplayFailureGuard swaps EndOnFatal in and out through one file-wide
 * handler pointer.
 */
#include "ProgramStart.h"

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "platform/DesktopSession.h"
#include "platform/MachineRoot.h"

namespace {

constexpr std::string_view kHelp =
    "Использование: TarvexWebConfig [--help | --version]\n"
    "\n"
    "Программа конфигурации сервера веб-отчетов Varnel: параметры клиента и сервера,\n"
    "веб-пользователи, служба сервера. Нужны права на запись в хранилище параметров\n"
    "(администратор: из меню или командой pkexec TarvexWebConfig) и пароль пользователя\n"
    "Administrator. То же из командной строки и из сценариев делает varnelctl.\n"
    "\n"
    "Параметры:\n"
    "  -h, --help     показать эту справку и выйти\n"
    "  --version      показать версию и выйти\n"
    "\n";

// Shared by all guards, so only one may live at a time: a second would store EndOnFatal here, and
// a non-fatal message would then call itself without end.
QtMessageHandler previousHandler = nullptr;

void EndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (previousHandler != nullptr) {
      previousHandler(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
    return;
  }
  // getenv gives null for an unset variable, which "%s" must not receive.
  const char* display = std::getenv("DISPLAY");
  std::fprintf(stderr, "TarvexWebConfig: не удалось открыть окно на графическом дисплее \"%s\".\n%s\n",
               display != nullptr ? display : "", message.toLocal8Bit().constData());
  std::fflush(stderr);
  // Returning would let Qt abort the process; _Exit also skips exit handlers and static
  // destructors, and need not flush streams, hence the fflush before it.
  std::_Exit(1);
}

}  // namespace

std::optional<int> AnswerWithoutWindow(int argc, char* argv[], std::string_view version, std::ostream& out,
                                       std::ostream& err) {
  // The first known argument wins: "--version --help" prints the version alone.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") {
      out << "TarvexWebConfig " << version << "\n";
      return 0;
    }
    if (argument == "--help" || argument == "-h") {
      out << kHelp << "Хранилище параметров " << MachineRoot::EnvironmentPlaceText() << ".\n";
      return 0;
    }
  }
  if (const std::optional<std::string> noDisplay = NoDisplayMessage()) {
    // The message arrives in code page 1251 with CRLF line ends; the terminal gets UTF-8 and LF.
    err << "TarvexWebConfig: " << ReplaceSubstring(cp1251::ToUtf8(*noDisplay), "\r\n", "\n", rfReplaceAll) << "\n";
    return 1;
  }
  return std::nullopt;
}

QIcon ProgramIcon() {
  Q_INIT_RESOURCE(window_icon);
  QIcon icon;
  QDirIterator sizes(QStringLiteral(":/icons"));
  while (sizes.hasNext()) {
    // Read as the PNG it is: finding out what a file holds would load every image format plug-in.
    const QImage picture(sizes.next() + QStringLiteral("/tarvexwebconfig.png"), "PNG");
    // A folder without a readable PNG is skipped; if none has one, the icon is empty.
    if (!picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
  }
  return icon;
}

DisplayFailureGuard::DisplayFailureGuard() { previousHandler = qInstallMessageHandler(EndOnFatal); }

DisplayFailureGuard::~DisplayFailureGuard() { qInstallMessageHandler(previousHandler); }
