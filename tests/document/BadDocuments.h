// Documents that an import refuses, each with every problem the reader lists for it, and the
// good document they are made from: the reader's cases, shared by its own test and the test of
// `import` and `diff` refusing them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Cp1251.h"
#include "model/PasswordCipher.h"

namespace bad_documents {

// Supplies documents that break the rules of an import, each paired with the problems to be
// reported. All but NotJson and NestedTooDeep are made from kGood by replacing or appending text,
// so kGood itself has to stay acceptable, or its own problems would join the expected ones. Pieces
// are looked up literally, spaces and line breaks included, so a change to its layout has to be
// carried into the cases. The first match is the one replaced, and Administrator comes before
// ivan, so a case about ivan needs text that is found first in his account.
inline const char* const kGood = R"({
  "format_version": 1,
  "settings": {"RegRequest": true, "SvodnRep": true, "ComputerName": "LOCALHOST", "PeriodAllSmena": 0,
               "ServerTCPPort": 6110, "ClientTCPPort": 6110, "UseDCOM": true, "ClientTab": true},
  "users": [
    {"name": "Administrator", "full_name": "Administrator", "role": 0, "enabled": true, "password_text": "",
     "addresses": {"mode": "allow", "entries": []}, "reports": "all"},
    {"name": "ivan", "full_name": "Ivan", "role": 2, "enabled": true, "password_text": "",
     "addresses": {"mode": "allow", "entries": [{"pattern": "10.0.0.1"}]}, "reports": ["1.2"]}
  ]
})";

struct BadDocument {
  const char* name;
  // Builds the document only when called, so listing the cases does not create the large ones,
  // such as the text with a name of 64 MiB.
  std::function<std::string()> text;
  // Some are only the beginning of a message, as the one ending in "(байт ", so they cannot be
  // compared for equality with the whole text.
  std::vector<std::string> problems;  // each "path: message", in order of finding
};

// Replaces the first occurrence only. Text that is not found throws: otherwise a case whose piece
// no longer matches kGood would hand out the document without its fault. `from` must not be taken
// for a pattern; it is compared character by character.
inline std::string Replace(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no " + std::string(from));
  return text.replace(at, from.size(), to);
}

// Each refused document, named.
inline std::vector<BadDocument> All() {
  return {
      BadDocument{"NotJson",
                  [] { return std::string("{\"format_version\": 1,"); },
                  {"$: документ не является правильным JSON"}},
      BadDocument{"NotUtf8", [] { return Replace(kGood, "Ivan", "\xC8van"); }, {"$: файл не в кодировке UTF-8 (байт "}},
      BadDocument{"BytesAfterTheEnd",
                  [] { return std::string(kGood) + "\n{}"; },
                  {"$: документ не является правильным JSON (байт " +
                   std::to_string(std::string_view(kGood).size() + 2) + "): лишние байты после конца документа"}},
      BadDocument{"BytesAfterARawNul",
                  [] { return std::string(kGood) + std::string("\0{\"x\": 1}", 9); },
                  {"$: знак NUL в документе"}},
      BadDocument{"NulInTexts",
                  [] {
                    // The NULs are written as JSON escapes, so the document holds no NUL byte and
                    // each field is named in a problem of its own. A raw NUL, as in the case
                    // before, is reported once for the whole document.
                    return Replace(Replace(Replace(kGood, "{\"pattern\": \"10.0.0.1\"}",
                                                   "{\"pattern\": \"10.0.0.1\", \"description\": \"a\\u0000b\"}"),
                                           "\"LOCALHOST\"", "\"host\\u0000evil\""),
                                   "\"name\": \"ivan\"", "\"name\": \"ivan\\u0000x\"");
                  },
                  {"$.settings.ComputerName: Поле \"ComputerName\" содержит знак NUL",
                   "$.users[1].name: Поле \"Пользователь\" содержит знак NUL",
                   "$.users[1].addresses.entries[0].description: Поле \"IP-адреса\" содержит знак NUL"}},
      BadDocument{"NestedTooDeep",
                  [] { return std::string(5000, '[') + std::string(5000, ']'); },
                  {"$[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: значения вложены глубже 16 уровней"}},
      BadDocument{"NestedTooDeepInAField",
                  [] { return Replace(kGood, "\"reports\": \"all\"", "\"reports\": " + std::string(100000, '[')); },
                  {"$.users[0].reports[0][0][0][0][0][0][0][0][0][0][0][0][0]: значения вложены глубже 16"}},
      BadDocument{"NumberOverflow",
                  [] { return Replace(kGood, "\"ServerTCPPort\": 6110", "\"ServerTCPPort\": 1e400"); },
                  {"$.settings.ServerTCPPort: число вне допустимого диапазона"}},
      BadDocument{"TooManyAccounts",
                  [] {
                    std::string zeros;
                    // The loop includes 250000, so it adds 250001 elements, one more than the
                    // limit, before the two real accounts. The zeros are no accounts either, yet
                    // the only problem expected is the count.
                    for (int i = 0; i <= 250000; ++i) zeros += "0,";
                    return Replace(kGood, "\"users\": [", "\"users\": [" + zeros);
                  },
                  {"$.users: учетных записей больше 250000"}},
      BadDocument{"LargerThanTheLimit",
                  [] { return Replace(kGood, "\"Ivan\"", "\"" + std::string(64 * 1024 * 1024, 'a') + "\""); },
                  {"$: документ больше 67108864 байт"}},
      BadDocument{"LockoutPasswords",
                  [] {
                    // The inner call fills Administrator's password, the first empty one, and the
                    // outer one finds ivan's by his role. Both texts come from EncodePassword with
                    // the account's own name, so the refusal concerns the password inside and not
                    // the form of the text, as it does in BadPasswordText. For ivan it is the line
                    // feed in "a\nb".
                    return Replace(Replace(kGood, "\"password_text\": \"\"",
                                           "\"password_text\": \"" + EncodePassword("Administrator", "*qlxrt*") + "\""),
                                   "\"role\": 2, \"enabled\": true, \"password_text\": \"\"",
                                   "\"role\": 2, \"enabled\": true, \"password_text\": \"" +
                                       EncodePassword("ivan", "a\nb") + "\"");
                  },
                  {"$.users[0].password_text: Пароль пользователя \"Administrator\" не принят",
                   "$.users[1].password_text: Пароль пользователя \"ivan\" не принят: в нем управляющий знак"}},
      BadDocument{"AdministratorRoleAndName",
                  [] { return Replace(Replace(kGood, "\"role\": 0", "\"role\": 2"), "\"ivan\"", "\"Administrator\""); },
                  {"$.users[0]: Имя и права пользователя Administrator изменить нельзя",
                   "$.users[1].name: Пользователь \"Administrator\" уже есть в списке"}},
      BadDocument{"AdministratorInOtherLetterCase",
                  [] { return Replace(kGood, "\"name\": \"Administrator\"", "\"name\": \"ADMINISTRATOR\""); },
                  {"$.users[0]: Имя и права пользователя Administrator изменить нельзя"}},
      BadDocument{"EmptyEntryAtTheEnd",
                  [] {
                    // The empty entry is the last of ivan's list. The problem names the list and
                    // not the entry, so its path ends at "entries" with no index.
                    return Replace(kGood, "{\"pattern\": \"10.0.0.1\"}",
                                   "{\"pattern\": \"10.0.0.1\"}, {\"pattern\": \"\"}");
                  },
                  {"$.users[1].addresses.entries: пустая запись в начале или в конце списка не сохранилась бы"}},
      BadDocument{"RepeatedKeyAmongOtherFaults",
                  [] {
                    // The repeated role stands after ClientTab in the document and yet is expected
                    // first: repeated keys are reported ahead of wrong values. A change to the
                    // order of the reader's checks shows here.
                    return Replace(Replace(kGood, "\"role\": 2", "\"role\": 2, \"role\": 3"), "\"ClientTab\": true",
                                   "\"ClientTab\": 1");
                  },
                  {"$.users[1].role: поле повторяется", "$.settings.ClientTab: ожидается логическое значение"}},
      BadDocument{"WrongVersion",
                  [] { return Replace(kGood, "\"format_version\": 1", "\"format_version\": 2"); },
                  {"$.format_version: неподдерживаемая версия формата 2"}},
      BadDocument{"UnknownFields",
                  [] {
                    // Settings are expected before users, the order of the document, although the
                    // user's fault is put in first here. No required field is removed, so the two
                    // unknown ones are the only problems.
                    return Replace(Replace(kGood, "\"role\": 2", "\"role\": 2, \"pasword\": \"x\""), "\"SvodnRep\"",
                                   "\"Extra\": 1, \"SvodnRep\"");
                  },
                  {"$.settings.Extra: неизвестное поле", "$.users[1].pasword: неизвестное поле"}},
      BadDocument{
          "WrongTypes",
          [] {
            // Both accounts have the same text from "enabled" up to "entries", and only ivan's
            // list goes on with "[{". The piece has to reach that far, line break and five spaces
            // included, or Administrator's "enabled" would be changed and the path would be
            // users[0].
            return Replace(Replace(Replace(kGood, "\"ServerTCPPort\": 6110", "\"ServerTCPPort\": \"6110\""),
                                   "\"enabled\": true, \"password_text\": \"\",\n     \"addresses\": "
                                   "{\"mode\": \"allow\", \"entries\": [{",
                                   "\"enabled\": 1, \"password_text\": \"\",\n     \"addresses\": "
                                   "{\"mode\": \"allow\", \"entries\": [{"),
                           "\"reports\": [\"1.2\"]", "\"reports\": 12");
          },
          {"$.settings.ServerTCPPort: ожидается целое число", "$.users[1].enabled: ожидается логическое значение",
           "$.users[1].reports: ожидается \"all\", \"none\""}},
      BadDocument{"MissingField",
                  [] { return Replace(kGood, "\"full_name\": \"Ivan\", ", ""); },
                  {"$.users[1].full_name: нет обязательного поля"}},
      BadDocument{"DuplicateUser",
                  [] { return Replace(kGood, "\"name\": \"ivan\"", "\"name\": \"ADMINISTRATOR\""); },
                  {"$.users[1].name: Пользователь \"ADMINISTRATOR\" уже есть в списке"}},
      BadDocument{"DuplicateKey",
                  [] { return Replace(kGood, "\"role\": 2", "\"role\": 2, \"role\": 3"); },
                  {"$.users[1].role: поле повторяется"}},
      BadDocument{"NameLongerThanTheStoreTakes",
                  [] { return Replace(kGood, "\"name\": \"ivan\"", "\"name\": \"" + std::string(16379, 'i') + "\""); },
                  {"$.users[1].name: Имя пользователя длиннее 16378 знаков"}},
      BadDocument{"OutsideCodePage",
                  [] { return Replace(kGood, "\"Ivan\"", "\"日本\""); },
                  {"$.users[1].full_name: Поле \"ФИО пользователя\" содержит символы"}},
      BadDocument{"EditorRefusals",
                  [] {
                    // One account with four faults, all expected, so reading goes on after the
                    // first. Entry 2 repeats the address of entry 0, and its different description
                    // does not make it another entry. The X typed in entry 1 comes back as "x" in
                    // the message. Report "1.2" stays accepted next to the refused "1.1", which is
                    // why the path has index 1.
                    return Replace(Replace(Replace(kGood, "{\"pattern\": \"10.0.0.1\"}",
                                                   "{\"pattern\": \"10.0.0.1\"}, {\"pattern\": \"10.0.0.X\"}, "
                                                   "{\"pattern\": \"10.0.0.1\", \"description\": \"again\"}"),
                                           "[\"1.2\"]", "[\"1.2\", \"1.1\"]"),
                                   "\"name\": \"ivan\"", "\"name\": \"\"");
                  },
                  {"$.users[1].name: Не указано имя пользователя",
                   "$.users[1].addresses.entries[1]: Указан недопустимый символ для IP-адреса: \"x\"",
                   "$.users[1].addresses.entries[2]: IP-адрес \"10.0.0.1\" уже есть в списке",
                   "$.users[1].reports[1]: Отчета \"1.1\" нет в перечне отчетов"}},
      BadDocument{"BadPasswordText",
                  [] {
                    // The piece runs on to "[{" for the same reason as in WrongTypes: an empty
                    // password followed by a list with entries is found only in ivan's account.
                    return Replace(
                        kGood, "\"password_text\": \"\",\n     \"addresses\": {\"mode\": \"allow\", \"entries\": [{",
                        "\"password_text\": \"ABC\",\n     \"addresses\": {\"mode\": \"allow\", \"entries\": [{");
                  },
                  {"$.users[1].password_text: ожидается текст пароля из экспорта"}},
      BadDocument{"BothPasswordFields",
                  [] { return Replace(kGood, "\"role\": 2", "\"role\": 2, \"password\": \"x\""); },
                  {"$.users[1].password: укажите пароль одним полем"}},
      BadDocument{"NewAccountWithoutPassword",
                  [] {
                    // Removes the only password field ivan has. The path is the account and not a
                    // field, unlike in MissingField, since the password may come in either of two
                    // fields, as BothPasswordFields shows.
                    return Replace(kGood, "\"role\": 2, \"enabled\": true, \"password_text\": \"\",",
                                   "\"role\": 2, \"enabled\": true,");
                  },
                  {"$.users[1]: новая учетная запись без пароля"}},
      BadDocument{"PeriodOutOfRange",
                  [] { return Replace(kGood, "\"PeriodAllSmena\": 0", "\"PeriodAllSmena\": 5"); },
                  {"$.settings.PeriodAllSmena: ожидается -1, 0 или 1"}},
      BadDocument{"NoAdministrator",
                  [] { return Replace(kGood, "\"name\": \"Administrator\"", "\"name\": \"boss\""); },
                  {"$.users: нет учетной записи Administrator"}},
  };
}

// Names the parameterized tests after their cases. GoogleTest takes only letters, digits and
// underscores there and refuses a name used twice, so the name of a new case has to keep to that.
inline std::string CaseName(const ::testing::TestParamInfo<BadDocument>& info) { return info.param.name; }

}  // namespace bad_documents
