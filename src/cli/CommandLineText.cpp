#include "CommandLineText.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

namespace {

// The placeholders of the arguments and of the options' values in the help and the messages,
// by the argument's or the option's name: each names what is meant.
const std::map<std::string, std::string, std::less<>> kPlaceholders = {
    {"name", "ИМЯ"},
    {"file", "ФАЙЛ"},
    {"assignments", "ИМЯ=ЗНАЧЕНИЕ"},
    {"revision", "РЕВИЗИЯ"},
    {"revision2", "РЕВИЗИЯ2"},
    {"--admin-password-file", "ФАЙЛ"},
    {"--role", "РОЛЬ"},
    {"--allow", "ШАБЛОН[=ОПИСАНИЕ]"},
    {"--deny", "ШАБЛОН[=ОПИСАНИЕ]"},
    {"--reports", "ОТЧЕТЫ"},
    {"--full-name", "ФИО"},
    {"--name", "НОВОЕ-ИМЯ"},
};

std::string Placeholder(const std::string& name) {
  const auto found = kPlaceholders.find(name);
  return found == kPlaceholders.end() ? name : found->second;
}

// The help's layout, as systemctl's and git's: the usage line, the description, then one row per
// argument, option and command with its description in a second column, everything wrapped to
// 80 columns (a name too wide for its column has its description on the next line), and the
// footer of the command itself (the program's exit codes only under the program's own help).
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 28;

// The words of `text` wrapped to lines of at most kHelpWidth columns; the first line starts at
// column `at`, the others at `indent`. Line breaks in the text are kept.
std::string Wrapped(std::string_view text, std::size_t at, std::size_t indent) {
  std::string out;
  std::size_t column = at;
  bool lineStart = true;
  while (!text.empty()) {
    if (text.front() == '\n') {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
      text.remove_prefix(1);
      continue;
    }
    if (text.front() == ' ') {
      text.remove_prefix(1);
      continue;
    }
    const std::size_t end = std::min(text.find(' '), text.find('\n'));
    const std::string_view word = text.substr(0, end);
    const std::size_t width = DisplayWidth(word);
    if (!lineStart && column + 1 + width > kHelpWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += width;
    lineStart = false;
    text.remove_prefix(word.size());
  }
  return out;
}

// "  name" and the description in the second column.
std::string HelpRow(const std::string& name, const std::string& description) {
  std::string row = "  " + name;
  std::size_t at = DisplayWidth(row);
  if (!description.empty()) {
    if (at + 2 > kHelpColumn) {
      row += "\n";
      at = 0;
    }
    row.append(kHelpColumn - at, ' ');
    row += Wrapped(description, kHelpColumn, kHelpColumn);
  }
  return row + "\n";
}

bool Repeats(const CLI::Option* option) { return option->get_expected_max() > 1; }
// A flag expects no value.
bool TakesValue(const CLI::Option* option) { return option->get_expected_max() > 0; }

// An option as the help names it: "-q, --quiet", "--role РОЛЬ".
std::string OptionName(const CLI::Option* option) {
  std::string name;
  for (const std::string& s : option->get_snames()) name += (name.empty() ? "-" : ", -") + s;
  for (const std::string& l : option->get_lnames()) name += (name.empty() ? "--" : ", --") + l;
  if (TakesValue(option)) {
    const auto found = kPlaceholders.find(option->get_name());
    name += " " + (found == kPlaceholders.end() ? std::string("ЗНАЧЕНИЕ") : found->second);
  }
  return name;
}

// An argument as the usage line shows it: "ИМЯ", "[ФАЙЛ]", "ИМЯ=ЗНАЧЕНИЕ...".
std::string ArgumentUsage(const CLI::Option* argument) {
  std::string text = Placeholder(argument->get_name(true, false));
  if (Repeats(argument)) text += "...";
  return argument->get_required() ? text : "[" + text + "]";
}

std::string OptionDescription(const CLI::Option* option) {
  std::string description = option->get_description();
  std::string excluded;
  for (const CLI::Option* other : option->get_excludes()) {
    excluded += (excluded.empty() ? "" : ", ") + other->get_name();
  }
  if (!excluded.empty()) description += "; нельзя вместе с " + excluded;
  return description;
}

class RussianFormatter final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    const auto shown = [](const CLI::Option* option) { return !option->get_group().empty(); };
    std::vector<const CLI::Option*> arguments;
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* option : app->get_options(shown)) {
      (option->get_positional() && !option->nonpositional() ? arguments : options).push_back(option);
    }
    const std::vector<const CLI::App*> commands =
        app->get_subcommands([](const CLI::App* command) { return !command->get_group().empty(); });

    std::string usage = "Использование: " + CommandPath(*app);
    bool optional = false;
    for (const CLI::Option* option : options) {
      if (option->get_required()) {
        usage += " " + OptionName(option);
      } else {
        optional = true;
      }
    }
    if (optional) usage += " [ПАРАМЕТРЫ]";
    for (const CLI::Option* argument : arguments) usage += " " + ArgumentUsage(argument);
    if (!commands.empty()) usage += " КОМАНДА [ПАРАМЕТРЫ КОМАНДЫ]";
    std::string help = Wrapped(usage, 0, std::string_view("Использование: ").size()) + "\n";

    if (!app->get_description().empty()) help += "\n" + Wrapped(app->get_description(), 0, 0) + "\n";
    if (!arguments.empty()) {
      help += "\nАргументы:\n";
      for (const CLI::Option* argument : arguments) {
        help += HelpRow(Placeholder(argument->get_name(true, false)), argument->get_description());
      }
    }
    if (!options.empty()) {
      help += "\nПараметры:\n";
      for (const CLI::Option* option : options) help += HelpRow(OptionName(option), OptionDescription(option));
    }
    if (!commands.empty()) {
      help += "\nКоманды:\n";
      for (const CLI::App* command : commands) help += HelpRow(command->get_name(), command->get_description());
      help += "\nСправка по команде: " + CommandPath(*app) + " КОМАНДА --help\n";
    }
    // A footer a command inherited from the program is the program's, shown under its help alone.
    const std::string footer = app->get_footer();
    const CLI::App* parent = app->get_parent();
    if (!footer.empty() && (parent == nullptr || parent->get_footer() != footer)) {
      // A footer of several lines is laid out already; a paragraph is wrapped.
      help += "\n" + (footer.find('\n') != std::string::npos ? footer : Wrapped(footer, 0, 0)) + "\n";
    }
    return help;
  }
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The command the parser got furthest into: the root, or the last command named on the line.
const CLI::App& DeepestCommand(const CLI::App& root) {
  const CLI::App* command = &root;
  while (!command->get_subcommands().empty()) command = command->get_subcommands().back();
  return *command;
}

std::string CommandList(const CLI::App& command) {
  std::string list;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    list += (list.empty() ? "" : ", ") + sub->get_name();
  }
  return list;
}

// An option by its name as CLI11 writes it in messages ("--role"), a positional argument by its
// placeholder.
std::string Named(const std::string& name) {
  if (StartsWith(name, "-")) return "параметр " + name;
  return "аргумент " + Placeholder(name);
}

std::string NoCommandText(const CLI::App& root, const CLI::App& command) {
  // The words of the line that no command or option took, in the order given.
  const std::vector<std::string> unused = root.remaining(true);
  const std::string commands = "; команды: " + CommandList(command);
  if (unused.empty()) return "не указана команда" + commands;
  if (StartsWith(unused.front(), "-")) return "неизвестный параметр " + unused.front();
  return "неизвестная команда \"" + unused.front() + "\"" + commands;
}

std::string ExtrasText(const std::vector<std::string>& words) {
  std::string options;
  std::string arguments;
  for (const std::string& word : words) {
    std::string& list = StartsWith(word, "-") ? options : arguments;
    list += (list.empty() ? "" : " ") + word;
  }
  if (!options.empty()) return "неизвестный параметр: " + options;
  return "лишний аргумент: " + arguments;
}

// What is wrong, from the kind of CLI11's error and the names its English message carries.
std::string WhatIsWrong(const CLI::App& root, const CLI::Error& error) {
  // The kind by its exit code: CLI11 names some errors after the command that raised them.
  using Kind = CLI::ExitCodes;
  const auto kind = static_cast<Kind>(error.get_exit_code());
  const std::string message = error.what();
  const CLI::App& command = DeepestCommand(root);
  const std::size_t colon = message.find(": ");
  const std::string beforeColon = message.substr(0, colon);
  const std::string afterColon = colon == std::string::npos ? std::string() : message.substr(colon + 2);

  if (kind == Kind::RequiredError) {
    if (message == "A subcommand is required" || StartsWith(message, "Requires at least")) {
      return NoCommandText(root, command);
    }
    if (EndsWith(message, " is required")) {
      const std::string name = message.substr(0, message.size() - std::string_view(" is required").size());
      return StartsWith(name, "-") ? "не указан обязательный параметр " + name
                                   : "не указан аргумент " + Placeholder(name);
    }
  } else if (kind == Kind::ExtrasError) {
    // CLI11 names the words last to first.
    std::vector<std::string> words;
    std::istringstream list(afterColon);
    for (std::string word; list >> word;) words.insert(words.begin(), word);
    return ExtrasText(words);
  } else if (kind == Kind::ArgumentMismatch) {
    const std::string name = StartsWith(message, "Expected ") ? message.substr(message.rfind(" to ") + 4) : beforeColon;
    const std::string cut = name.substr(0, name.find(','));
    if (EndsWith(message, " missing")) return "не указано значение: " + Named(cut) + " требует значения";
    return "неверное число значений: " + Named(cut);
  } else if (kind == Kind::ExcludesError) {
    const std::size_t at = message.find(" excludes ");
    if (at != std::string::npos) {
      return "нельзя указывать вместе " + message.substr(0, at) + " и " + message.substr(at + 10);
    }
  } else if (kind == Kind::RequiresError) {
    const std::size_t at = message.find(" requires ");
    if (at != std::string::npos) return message.substr(0, at) + " требует " + message.substr(at + 10);
  } else if (kind == Kind::ConversionError) {
    if (StartsWith(message, "Could not convert: ")) {
      const std::string rest = message.substr(std::string_view("Could not convert: ").size());
      const std::size_t eq = rest.find(" = ");
      if (eq != std::string::npos) {
        return "недопустимое значение \"" + rest.substr(eq + 3) + "\": " + Named(rest.substr(0, eq));
      }
    }
    if (EndsWith(message, ": too many inputs for a flag") || EndsWith(message, ": Should be true/false or a number")) {
      return "недопустимое значение: " + Named(beforeColon) + " — флаг, он указывается без значения";
    }
    return "недопустимое значение: " + message;
  } else if (kind == Kind::ValidationError) {
    return "недопустимое значение: " + Named(beforeColon) + " (" + afterColon + ")";
  }
  // A kind this program's commands do not raise: CLI11's words, marked as what they are.
  return "неверная командная строка: " + message;
}

}  // namespace

std::string CommandPath(const CLI::App& command) {
  std::string path = command.get_name();
  for (const CLI::App* parent = command.get_parent(); parent != nullptr; parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

std::string_view ProgramVersion() { return VARNEL_VERSION; }

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (const char c : utf8) {
    // Every byte but the continuation bytes 10xxxxxx begins a character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

void UseRussianCommandLine(CLI::App& app, std::string_view programName) {
  app.name(std::string(programName));
  // Windows' own "/x" options would take a file such as "/tmp/a.json" or a name such as "/slash"
  // for an option: the program has none of that kind, on any system.
  app.allow_windows_style_options(false);
  auto formatter = std::make_shared<RussianFormatter>();
  app.formatter(formatter);
  app.option_defaults()->group("Параметры");
  app.set_help_flag("-h,--help", "Показать справку и выйти");
  app.set_version_flag("--version", std::string(programName) + " " + std::string(ProgramVersion()),
                       "Показать версию программы и выйти");
  app.failure_message(
      [](const CLI::App* command, const CLI::Error& error) { return CommandLineErrorText(*command, error); });
}

void LocalizeCommandLine(CLI::App& app) {
  if (CLI::Option* help = app.get_help_ptr()) help->group("Параметры");
  if (CLI::Option* version = app.get_version_ptr()) version->group("Параметры");
  for (CLI::Option* option : app.get_options()) {
    if (option->get_type_name() == "TEXT") option->type_name("ТЕКСТ");
  }
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    command->group("Команды");
    LocalizeCommandLine(*command);
  }
}

std::string CommandLineErrorText(const CLI::App& app, const CLI::Error& error) {
  const CLI::App* root = &app;
  while (root->get_parent() != nullptr) root = root->get_parent();
  return root->get_name() + ": " + WhatIsWrong(*root, error) + "\nСправка: " + CommandPath(DeepestCommand(*root)) +
         " --help\n";
}
