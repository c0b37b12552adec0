#include "CommandLineText.h"

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <sstream>

namespace {

// The placeholders of the arguments in the help and the messages, by the argument's name.
const std::map<std::string, std::string, std::less<>> kPlaceholders = {
    {"name", "ИМЯ"},
    {"file", "ФАЙЛ"},
    {"assignments", "ИМЯ=ЗНАЧЕНИЕ"},
};

std::string Placeholder(const std::string& name) {
  const auto found = kPlaceholders.find(name);
  return found == kPlaceholders.end() ? name : found->second;
}

// CLI11's own formatter with its rows padded by characters rather than bytes, so that columns
// stay aligned whatever the placeholders' letters, and with the arguments shown by placeholder.
class RussianFormatter final : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool positional) const override {
    return Row(make_option_name(option, positional) + make_option_opts(option), make_option_desc(option));
  }
  std::string make_subcommand(const CLI::App* command) const override {
    return Row(command->get_display_name(true), command->get_description());
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    if (positional) return Placeholder(option->get_name(true, false));
    return CLI::Formatter::make_option_name(option, false);
  }

 private:
  // "  name" padded to the column, then the description; a name as wide as the column or wider
  // has the description on the next line.
  std::string Row(const std::string& name, const std::string& description) const {
    std::string row = "  " + name;
    std::size_t width = DisplayWidth(row);
    if (!description.empty()) {
      if (width >= column_width_) {
        row += "\n";
        width = 0;
      }
      row.append(column_width_ - width, ' ');
      for (const char c : description) {
        row += c;
        if (c == '\n') row.append(column_width_, ' ');
      }
    }
    return row + "\n";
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
  formatter->label("Usage", "Использование");
  formatter->label("OPTIONS", "ПАРАМЕТРЫ");
  formatter->label("SUBCOMMANDS", "КОМАНДЫ");
  formatter->label("SUBCOMMAND", "КОМАНДА");
  formatter->label("POSITIONALS", "АРГУМЕНТЫ");
  formatter->label("REQUIRED", "ОБЯЗАТЕЛЬНО");
  formatter->label("Excludes", "Исключает");
  formatter->label("Needs", "Требует");
  formatter->label("Positionals", "Аргументы");
  formatter->label("Env", "Переменная среды");
  formatter->column_width(34);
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
