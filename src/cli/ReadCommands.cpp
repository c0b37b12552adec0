#include "ReadCommands.h"

#include <ostream>

#include "cli/ConfigDocument.h"
#include "common/Cp1251.h"
#include "model/ServiceControl.h"
#include "model/UserList.h"

namespace {

// A field of a line of the list: a tab or a line break in it (which a store written by another
// program may hold) becomes a blank, so that every account stays one line of five fields.
std::string ListField(const std::string& ansi) {
  std::string text = cp1251::ToUtf8(ansi);
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

}  // namespace

void PrintUserList(const TUserListClass& users, std::ostream& out, bool json) {
  if (json) {
    Json list = Json::array();
    for (const auto& user : users.Items) list.push_back(ShowUser(*user));
    out << list.dump() << "\n";
    return;
  }
  for (const auto& user : users.Items) {
    out << ListField(user->UserName) << '\t' << user->UserType << '\t' << (user->Enabled ? 1 : 0) << '\t'
        << (user->Password.empty() ? 0 : 1) << '\t' << ListField(user->FullName) << "\n";
  }
}

namespace {

struct StateWords {
  const char* json;
  const char* text;
};

StateWords WordsOf(ServiceState state) {
  switch (state) {
    case ServiceState::Running: return {"running", "запущена"};
    case ServiceState::Stopped: return {"stopped", "остановлена"};
    case ServiceState::NotInstalled: return {"not_installed", "не установлена"};
    case ServiceState::Unknown: break;
  }
  return {"unknown", "состояние неизвестно (диспетчер служб не ответил)"};
}

}  // namespace

bool PrintServiceStatus(const ServiceStatus& status, std::ostream& out, bool json) {
  const StateWords words = WordsOf(status.state);
  if (json) {
    Json document = Json::object();
    document["server_file"] = cp1251::ToUtf8(status.serverFile);
    document["server_file_present"] = status.serverFilePresent;
    document["service"] = std::string(ServiceName);
    document["state"] = words.json;
    out << document.dump() << "\n";
  } else {
    out << "Файл сервера " << cp1251::ToUtf8(status.serverFile) << ": " << (status.serverFilePresent ? "есть" : "не найден")
        << "\n"
        << "Служба " << ServiceName << ": " << words.text << "\n";
  }
  return status.state != ServiceState::Unknown;
}
