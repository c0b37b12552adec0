/*
 * Builds the command line parser, runs the chosen command and turns its outcome or error into an
 * exit code. RunVarnelctl makes a Program, whose Run first calls Build and then parses the
 * arguments; RunCommand works on the options and the command that the parse has chosen. Errors of
 * the parse and errors of the command are caught separately, because the parser prints its own
 * messages and the command's are printed here.
 */
#include "Varnelctl.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/CommandLineText.h"
#include "cli/ConsoleText.h"
#include "cli/commands/Command.h"
#include "cli/commands/DocumentCommands.h"
#include "cli/commands/HistoryCommands.h"
#include "cli/commands/ServiceCommands.h"
#include "cli/commands/SettingsCommands.h"
#include "cli/commands/UserCommands.h"
#include "common/AppError.h"
#include "model/StoreRevision.h"
#include "platform/MachineRoot.h"

namespace {

constexpr const char* kExitCodes =
    "Коды завершения:\n"
    "  0  выполнено\n"
    "  1  отказ или ошибка (сообщение в стандартном потоке ошибок, ничего\n"
    "     не изменено)\n"
    "  2  неверная командная строка\n"
    "  3  diff, import --dry-run, rollback --dry-run: есть различия (конфигурация\n"
    "     изменилась бы)\n"
    "  4  изменения сохранены, но сервер не уведомлен: не удалось записать файл\n"
    "     сигнала (его запишет следующая изменяющая команда)";

int ExitCodeOf(Outcome outcome) {
  switch (outcome) {
    // Done leaves the switch for the common return. With no default label, a compiler can warn
    // when a new Outcome is not handled here.
    case Outcome::Done: break;
    case Outcome::Failed: return ExitRefused;
    case Outcome::WouldChange: return ExitWouldChange;
  }
  return ExitDone;
}

// The parser of the program's line with its commands, in the order its help lists them.
class Program {
 public:
  // Both arguments are kept as references and must outlive the Program.
  Program(const PlatformServices& platform, CliConsole& console) : platform_(platform), console_(console) {}

  int Run(const std::vector<std::string>& args);

 private:
  void Build(CLI::App& app);
  // Runs the command the line names; its outcome as the exit code.
  int RunCommand();

  const PlatformServices& platform_;
  CliConsole& console_;
  GlobalOptions options_;
  // Handed to each command's Register and read by RunCommand after the parse.
  ChosenCommand chosen_;

  // Keeps the command nodes alive after Build returns, through the parse and the command's run.
  std::vector<std::unique_ptr<CommandNode>> commands_;
};

void Program::Build(CLI::App& app) {
  UseRussianCommandLine(app, "varnelctl");
  app.description(
      "varnelctl — настройка сервера Varnel из командной строки: параметры, веб-пользователи, "
      "выгрузка и загрузка всей конфигурации, служба сервера. Работает с хранилищем параметров " +
      MachineRoot::EnvironmentPlaceText() +
      " и требует, как и программа конфигурации, права на запись в хранилище и пароль пользователя "
      "Administrator.");
  app.footer(kExitCodes);
  // Exactly one command: a line with none is a parse error and ends in ExitUsage.
  app.require_subcommand(1, 1);
  // Lets the global options follow the command too, as in "varnelctl show -q". Subcommands inherit
  // this setting when they are created, so it must come before the Register calls below.
  app.fallthrough();

  auto* file = app.add_option("--admin-password-file", options_.adminPasswordFile,
                              "Взять пароль пользователя Administrator из первой строки файла (вместо "
                              "запроса на терминале)");
  auto* stdinFlag = app.add_flag("--admin-password-stdin", options_.adminPasswordStdin,
                                 "Взять пароль пользователя Administrator из первой строки стандартного ввода");
  // Giving both password sources on one line is a parse error, so neither silently wins.
  file->excludes(stdinFlag);
  app.add_option("--comment", options_.comment,
                 "Комментарий к изменению: хранится с ревизией и показывается в истории (varnelctl history и окно)");
  app.add_flag("-q,--quiet", options_.quiet,
               "Не сообщать о выполненных изменениях (результат виден по коду завершения)");

  commands_.push_back(MakeShowCommand());
  commands_.push_back(MakeSetCommand());
  commands_.push_back(MakeUserCommands());
  commands_.push_back(MakeExportCommand());
  commands_.push_back(MakeImportCommand());
  commands_.push_back(MakeDiffCommand());
  commands_.push_back(MakeHistoryCommand());
  commands_.push_back(MakeRollbackCommand());
  commands_.push_back(MakeRevertCommand());
  commands_.push_back(MakeServiceCommands());
  for (const auto& command : commands_) command->Register(app, chosen_);
}

int Program::Run(const std::vector<std::string>& args) {
  CLI::App app;
  Build(app);
  // Comes after Build, so that the app already has its options and commands.
  LocalizeCommandLine(app);
  try {
    // CLI11 takes this vector in reverse order, reading from its back: "user", "list" is passed as
    // "list", "user". The program's name must not be in `args`, or it would be parsed as an
    // argument.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // A request for help also arrives as a ParseError, with code 0, and so ends in ExitDone. The
    // library's other codes, such as 106 for a missing required item, all become ExitUsage.
    const int code = app.exit(error, console_.out, console_.err);
    return code == 0 ? ExitDone : ExitUsage;
  }
  // Only UsageError returns from its handler; the others print their message and fall through to
  // ExitRefused. A Refusal is printed as it stands, while other AppErrors pass through
  // FinishErrorText, so the narrower handlers must stay first.
  try {
    return RunCommand();
  } catch (const UsageError& error) {
    console_.err << "varnelctl: " << ConsoleText(error.Message()) << "\n";
    return ExitUsage;
  } catch (const Refusal& error) {
    console_.err << "varnelctl: " << ConsoleText(error.Message()) << "\n";
  } catch (const AppError& error) {
    console_.err << "varnelctl: " << ConsoleText(FinishErrorText(error.Message())) << "\n";
  } catch (const std::exception& error) {
    console_.err << "varnelctl: " << error.what() << "\n";
  }
  return ExitRefused;
}

int Program::RunCommand() {
  // The last field, serverNotTold, starts empty and is looked at once the command has run.
  CommandContext context{platform_, console_, options_, chosen_.path, std::nullopt};
  const Outcome outcome = chosen_.command->Run(context);
  // This outranks the outcome: a command that returned Done still ends in ExitServerNotTold, so
  // that a script can tell the two apart.
  if (context.serverNotTold) {
    console_.err << "varnelctl: " << ConsoleText(FinishErrorText(ServerNotToldMessage(*context.serverNotTold))) << "\n";
    return ExitServerNotTold;
  }
  return ExitCodeOf(outcome);
}

}  // namespace

int RunVarnelctl(const std::vector<std::string>& args, const PlatformServices& platform, CliConsole& console) {
  Program program(platform, console);
  return program.Run(args);
}
