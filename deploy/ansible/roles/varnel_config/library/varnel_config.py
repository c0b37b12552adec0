#!/usr/bin/python
# -*- coding: utf-8 -*-
# The configuration of a Varnel station brought to the one wanted, through varnelctl on the
# station: `export --without-passwords` gives what it holds, the wanted configuration is built on
# it, `diff --json` tells what an import would change (the comparison, passwords included, is
# varnelctl's own), and `import` writes it. Secrets reach varnelctl on its standard input, one per
# line (a secret that holds a line break is refused first), or in a file readable by its owner
# alone, never on its command line or in its environment.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: varnel_config
short_description: Bring the configuration of a Varnel station to the one wanted
description:
  - Converges the settings and web user accounts of a Varnel web-reporting server through
    C(varnelctl), as a whole document (as C(varnelctl export) writes it) or in parts.
  - Reports C(changed) only when C(varnelctl import) changed something; supports check mode and
    diff mode (one block for the settings and one per account, by the labels of the window; a
    password only as "изменен" or "без изменений").
  - Accounts a document or I(accounts) names without a password keep the password the station
    holds; a new account needs one. The Administrator's password changes only through
    I(admin_password_new).
  - A password that holds a control character (a line break, a tab) or a character outside code
    page 1251 cannot be typed at the login and is refused before anything is written.
options:
  varnelctl:
    description: The varnelctl program on the station.
    type: str
    default: varnelctl
  root:
    description: The machine root varnelctl works on (C(VARNEL_ROOT)); its own default when not given.
    type: str
  comment:
    description:
      - A comment kept with the revision this run writes (C(varnelctl --comment)), shown in the
        station's history, in the window and by C(varnelctl history).
    type: str
  admin_password:
    description:
      - The password of the web user Administrator as the station holds it now; empty on a fresh
        station, whose Administrator has no password yet.
    type: str
    required: true
  admin_password_new:
    description:
      - A new password for the Administrator. It is tried first; a station that does not hold it
        yet is opened with I(admin_password) and given it before the import.
    type: str
  document:
    description:
      - The whole configuration (a dict, or its JSON text) as C(varnelctl export) writes it. Its
        accounts are all the station's accounts. Without it, the station's own configuration is
        the base that I(settings) and I(accounts) change.
      - It may hold passwords (C(password_text) or C(password)); they are never shown.
    type: raw
  settings:
    description: Settings by name (C(ComputerName), C(ServerTCPPort), ...), over those of the base.
    type: dict
  accounts:
    description: Accounts over those of the base, each with C(name) and the fields to set.
    type: list
    elements: dict
  account:
    description: One account over those of the base, as an element of I(accounts).
    type: dict
  password:
    description: The password of I(account) in the clear.
    type: str
  passwords:
    description: Passwords in the clear by account name, for any account of the wanted configuration.
    type: dict
author:
  - The TarvexWebConfig developers
"""

EXAMPLES = r"""
- name: One account, its password from the vault
  varnel_config:
    admin_password: "{{ vault_varnel_admin_password }}"
    account:
      name: kassir
      role: 2
      full_name: Кассир
      enabled: true
    password: "{{ vault_varnel_kassir_password }}"

- name: A fresh station, its Administrator without a password yet
  varnel_config:
    admin_password: ""
    admin_password_new: "{{ vault_varnel_admin_password }}"
    document: "{{ lookup('ansible.builtin.file', 'varnel-config.json') | from_json }}"
"""

RETURN = r"""
changes:
  description: What an import changed or would change, as C(varnelctl diff --json) gives it.
  returned: always
  type: dict
"""

import json
import os
import shutil
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.arg_spec import ArgumentSpecValidator

ADDRESS_FIELDS = dict(
    mode=dict(type="str", required=True, choices=["allow", "deny"]),
    entries=dict(type="list", elements="dict", default=[], options=dict(
        pattern=dict(type="str", required=True),
        description=dict(type="str"),
    )),
)

ACCOUNT_FIELDS = dict(
    name=dict(type="str", required=True),
    state=dict(type="str", default="present", choices=["present", "absent"]),
    full_name=dict(type="str"),
    role=dict(type="int"),
    enabled=dict(type="bool"),
    addresses=dict(type="dict", options=ADDRESS_FIELDS),
    reports=dict(type="raw"),
)

# varnelctl's exit code of a change that is stored while the server could not be told of it.
EXIT_SERVER_NOT_TOLD = 4

# What the module shows in place of a secret, as Ansible shows its own secret options.
HIDDEN = "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"

SECRET_FIELDS = ("password", "password_text")


class Refusal(Exception):
    """Input the module does not pass on: its message names the option and the path, never a
    secret's value."""


def secret_problem(value):
    """Why a password cannot be handed on, or None. One that could not be typed at the login: a
    control character (a line break among them, which would also cut the line that carries the
    password to varnelctl), or a character that code page 1251, the station's, does not hold."""
    if not isinstance(value, str):
        return "ожидается текст (возьмите пароль в кавычки)"
    for character in value:
        code = ord(character)
        if code < 0x20 or code == 0x7F or 0x80 <= code <= 0x9F:
            return "в нем управляющий знак (перевод строки, табуляция или подобный), его нельзя ввести при входе"
    try:
        value.encode("cp1251")
    except UnicodeEncodeError:
        return "в нем знак вне кодовой страницы Windows-1251, его нельзя ввести при входе"
    return None


def check_secret(path, value):
    problem = secret_problem(value)
    if problem:
        raise Refusal("%s: пароль не принят: %s" % (path, problem))


def stdin_data(lines):
    """The lines varnelctl reads from its standard input, each ended by a line break, so that an
    empty password is an empty line, not nothing at all."""
    for line in lines:
        if "\n" in line or "\r" in line:
            raise ValueError("a line break inside a line of standard input")
    return "".join(line + "\n" for line in lines)


def read_document(value):
    """The document of the `document` option: an object as export writes it (or its JSON text),
    its shape checked as far as this module reads it; the rest is varnelctl's to check."""
    if value is None:
        return None
    if isinstance(value, str):
        try:
            value = json.loads(value)
        except ValueError as error:
            # The reason names a place in the text, never the text itself.
            raise Refusal("document: не читается как JSON: %s" % error)
    if not isinstance(value, dict):
        raise Refusal("document: ожидается объект JSON")
    document = json.loads(json.dumps(value))
    problems = []
    if not isinstance(document.get("settings", {}), dict):
        problems.append("document.settings: ожидается объект JSON")
    users = document.get("users", [])
    if not isinstance(users, list):
        problems.append("document.users: ожидается массив")
        users = []
    for index, user in enumerate(users):
        path = "document.users[%d]" % index
        if not isinstance(user, dict):
            problems.append("%s: ожидается объект JSON" % path)
            continue
        if not isinstance(user.get("name", ""), str):
            problems.append("%s.name: ожидается текст" % path)
        if "password" in user:
            problem = secret_problem(user["password"])
            if problem:
                problems.append("%s.password: пароль не принят: %s" % (path, problem))
    if problems:
        raise Refusal("\n".join(problems))
    return document


def secret_texts(value):
    """A secret as the texts to hide: a password given as a number is hidden as its digits."""
    if value is None or isinstance(value, (bool, dict, list)) or value == "":
        return set()
    return set([value if isinstance(value, str) else str(value)])


def account_secrets(users):
    """The passwords that accounts (of a document, or given by mistake among an account's fields)
    hold, in the clear or enciphered."""
    secrets = set()
    for user in users if isinstance(users, list) else []:
        for field in SECRET_FIELDS:
            if isinstance(user, dict):
                secrets |= secret_texts(user.get(field))
    return secrets


def given_secrets(params):
    """Every secret the options hold, as given: what no output of the module may show."""
    secrets = set()
    for option in ("admin_password", "admin_password_new", "password"):
        secrets |= secret_texts(params[option])
    for value in (params["passwords"] or {}).values():
        secrets |= secret_texts(value)
    secrets |= account_secrets((params["accounts"] or []) + [params["account"]])
    document = params["document"]
    if isinstance(document, str):
        try:
            document = json.loads(document)
        except ValueError:
            # Unread, the whole text is the secret.
            return secrets | secret_texts(document)
    if isinstance(document, dict):
        secrets |= account_secrets(document.get("users"))
    return secrets


def hidden_document(document):
    """The document as the module may show it: its passwords replaced."""
    if document is None:
        return None
    shown = json.loads(json.dumps(document))
    for user in shown.get("users", []):
        for field in SECRET_FIELDS:
            if field in user:
                user[field] = HIDDEN
    return shown


def without_none(value):
    """A validated option without the fields it left out (the document has no null fields)."""
    if isinstance(value, dict):
        return dict((key, without_none(item)) for key, item in value.items() if item is not None)
    if isinstance(value, list):
        return [without_none(item) for item in value]
    return value


def read_account(path, account):
    """One element of `accounts` (or the `account` option), checked as the document's account
    would be as far as the type of each field goes."""
    if not isinstance(account, dict):
        raise Refusal("%s: ожидается словарь полей учетной записи" % path)
    for field in SECRET_FIELDS:
        if field in account:
            raise Refusal("%s.%s: пароль учетной записи задается в passwords (или password при account)"
                          % (path, field))
    checked = ArgumentSpecValidator(ACCOUNT_FIELDS).validate(account)
    if checked.error_messages:
        raise Refusal("%s: %s" % (path, "; ".join(checked.error_messages)))
    fields = without_none(checked.validated_parameters)
    reports = fields.get("reports")
    if reports is not None and reports not in ("all", "none"):
        if not isinstance(reports, list):
            raise Refusal("%s.reports: ожидается \"all\", \"none\" или список идентификаторов отчетов" % path)
        for index, identifier in enumerate(reports):
            if not isinstance(identifier, str):
                raise Refusal("%s.reports[%d]: ожидается текст: возьмите идентификатор отчета в кавычки"
                              " (1.10 без кавычек читается как число 1.1)" % (path, index))
    return fields


def read_passwords(given, password=None, account_name=None):
    """The passwords of accounts by name (`passwords`, and `password` of `account`), each checked."""
    passwords = {}
    for name, value in (given or {}).items():
        if not isinstance(name, str):
            raise Refusal("passwords: имя учетной записи %s не текст" % json.dumps(name))
        check_secret("passwords.%s" % name, value)
        passwords[name] = value
    if password is not None and account_name is not None:
        check_secret("password", password)
        passwords[account_name] = password
    for name in passwords:
        if name.casefold() == "administrator":
            raise Refusal("Пароль пользователя Administrator меняет только admin_password_new")
    return passwords


def find(users, name):
    for index, user in enumerate(users):
        if user.get("name", "").casefold() == name.casefold():
            return index
    return -1


def wanted_configuration(document, base, settings, accounts, passwords):
    """The configuration to import: the document (or the station's own, `base`) with the
    settings, accounts and passwords over it. Accounts are matched by name in any letter case."""
    wanted = json.loads(json.dumps(document if document is not None else base))
    wanted.setdefault("settings", {}).update(settings or {})
    users = wanted.setdefault("users", [])
    for account in accounts:
        index = find(users, account["name"])
        if account.get("state", "present") == "absent":
            if index >= 0:
                del users[index]
            continue
        if index < 0:
            users.append(dict(name=account["name"], full_name="", enabled=True,
                              addresses=dict(mode="allow", entries=[]), reports="all"))
            index = len(users) - 1
        user = users[index]
        for field, value in account.items():
            if field != "state":
                user[field] = value
    for name, password in passwords.items():
        index = find(users, name)
        if index >= 0:
            users[index].pop("password_text", None)
            users[index]["password"] = password
    return wanted


# The settings and account fields by the labels of the window, with their values in its words.
SETTING_LABELS = dict(
    RegRequest="Требовать авторизации пользователей",
    SvodnRep="Сводные отчеты по сети АЗС",
    ComputerName="Адрес сервера Varnel",
    PeriodAllSmena="Для включения смены в отчет за период, в период ОБЯЗАТЕЛЬНО должны входить",
    ServerTCPPort="Прослушивать порт TCP/IP",
    ClientTCPPort="Порт подключения к серверу Varnel",
    UseDCOM="Подключаться к серверу Varnel",
    ClientTab="Страница при запуске",
)
SETTING_VALUES = dict(
    PeriodAllSmena={0: "дата открытия И дата закрытия", 1: "дата открытия", -1: "не выбрано"},
    UseDCOM={True: "Через DCOM", False: "Через TCP/IP"},
    ClientTab={True: "Клиентские настройки", False: "Серверные настройки"},
)
FIELD_LABELS = dict(
    name="Пользователь",
    full_name="ФИО пользователя",
    role="Права пользователя",
    enabled="Обслуживание пользователя разрешено",
    addresses="IP-адреса",
    reports="Отчеты",
)
ROLE_NAMES = ("Администратор", "Старший оператор", "Оператор", "Товаровед")
ACCOUNT_ORDER = ("name", "full_name", "role", "enabled", "password_set", "addresses", "reports")


def value_text(value):
    """A value for people, as varnelctl diff shows one: a text as it stands, yes or no, else JSON."""
    if isinstance(value, bool):
        return "да" if value else "нет"
    return value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)


def setting_line(name, value):
    text = value_text(value)
    for known, word in SETTING_VALUES.get(name, {}).items():
        # By type as well: True is no PeriodAllSmena of 1, nor 1 a UseDCOM of true.
        if isinstance(known, bool) == isinstance(value, bool) and known == value:
            text = word
    if name in SETTING_LABELS:
        return "%s (%s): %s" % (SETTING_LABELS[name], name, text)
    return "%s: %s" % (name, text)


def field_lines(field, value):
    """An account's field as lines: an address list and the report access one line per entry."""
    label = FIELD_LABELS.get(field, field)
    if field == "password_set":
        return ["пароль: %s" % ("задан" if value else "не задан")]
    if field == "role" and isinstance(value, int) and not isinstance(value, bool):
        role = ROLE_NAMES[value] if 0 <= value < len(ROLE_NAMES) else ""
        return ["%s: %s" % (label, ("%d %s" % (value, role)).strip())]
    if field == "addresses" and isinstance(value, dict) and isinstance(value.get("entries"), list):
        entries = value["entries"]
        if not entries:
            return ["%s: не ограничены" % label]
        lines = ["%s: %s" % (label, "только запрещенные" if value.get("mode") == "deny" else "только разрешенные")]
        for entry in entries:
            line = "  %s" % value_text(entry.get("pattern", ""))
            if entry.get("description"):
                line += "  %s" % value_text(entry["description"])
            lines.append(line)
        return lines
    if field == "reports":
        if value == "all":
            return ["%s: все (НЕ НАСТРОЕНО)" % label]
        if value == "none" or value == []:
            return ["%s: нет" % label]
        if isinstance(value, list):
            return ["%s:" % label] + ["  %s" % value_text(identifier) for identifier in value]
    return ["%s: %s" % (label, value_text(value))]


def account_lines(account):
    lines = []
    for field in sorted(account, key=lambda key: ACCOUNT_ORDER.index(key) if key in ACCOUNT_ORDER else len(ACCOUNT_ORDER)):
        if field != "name":
            lines += field_lines(field, account[field])
    return lines


def text(lines):
    return "".join(line + "\n" for line in lines)


def block(title, before, after):
    return dict(before_header=title, after_header=title, before=text(before), after=text(after))


def diff_blocks(changes, rotated):
    """What `--diff` shows: one block for the settings and one per account, each diffed on its own,
    so that no line of one account is set against a line of another."""
    blocks = []
    if changes["settings"]:
        blocks.append(block("Параметры",
                            [setting_line(setting["name"], setting["before"]) for setting in changes["settings"]],
                            [setting_line(setting["name"], setting["after"]) for setting in changes["settings"]]))
    administrator_shown = False
    for account in changes["accounts"]:
        name = account["name"]
        if account["change"] == "added":
            blocks.append(block("Учетная запись добавлена: %s" % name, [], account_lines(account["after"])))
        elif account["change"] == "removed":
            blocks.append(block("Учетная запись удалена: %s" % name, account_lines(account["before"]), []))
        else:
            before, after = [], []
            for field in account["fields"]:
                before += field_lines(field["field"], field["before"])
                after += field_lines(field["field"], field["after"])
            administrator = name.casefold() == "administrator"
            administrator_shown = administrator_shown or administrator
            if account["password"] == "changed" or (administrator and rotated):
                after.append("пароль: изменен")
            else:
                before.append("пароль: без изменений")
                after.append("пароль: без изменений")
            blocks.append(block("Учетная запись изменена: %s" % name, before, after))
    if rotated and not administrator_shown:
        blocks.append(block("Учетная запись изменена: Administrator", [], ["пароль: изменен"]))
    if changes["order_changed"]:
        blocks.append(block("Учетные записи", [], ["порядок учетных записей изменен"]))
    return blocks


class Station:
    def __init__(self, module):
        self.module = module
        self.program = module.params["varnelctl"]
        self.environ = {"VARNEL_ROOT": module.params["root"]} if module.params["root"] else {}
        self.admin = None
        self.comment = ["--comment", module.params["comment"]] if module.params["comment"] else []

    def run(self, args, stdin_lines):
        # Each line, the last too, ends with a line break (so an empty password is an empty line);
        # binary_data keeps run_command from adding one of its own.
        return self.module.run_command([self.program, "--admin-password-stdin"] + self.comment + args,
                                       data=stdin_data(stdin_lines), binary_data=True,
                                       environ_update=self.environ)

    def fail(self, err):
        lines = [line[len("varnelctl: "):] if line.startswith("varnelctl: ") else line
                 for line in err.strip().splitlines()]
        self.module.fail_json(msg="\n".join(lines) or "varnelctl failed")

    def call(self, args, stdin_lines=(), ok=(0,)):
        rc, out, err = self.run(args, [self.admin] + list(stdin_lines))
        if rc not in ok:
            self.fail(err)
        return rc, out

    def open(self, passwords):
        """The station's configuration, exported with the first of the passwords it holds."""
        err = ""
        for password in passwords:
            rc, out, err = self.run(["export", "--without-passwords"], [password])
            if rc == 0:
                self.admin = password
                return json.loads(out)
        self.fail(err)


def read_options(module, given_document):
    """The options checked and turned into what the module works on; every problem found, each
    naming its option and path."""
    params = module.params
    problems = []

    def attempt(step, *args):
        try:
            return step(*args)
        except Refusal as refusal:
            problems.append(str(refusal))
            return None

    attempt(check_secret, "admin_password", params["admin_password"])
    if params["admin_password_new"] is not None:
        attempt(check_secret, "admin_password_new", params["admin_password_new"])
    document = attempt(read_document, given_document)
    accounts = [attempt(read_account, "accounts[%d]" % index, account)
                for index, account in enumerate(params["accounts"] or [])]
    account = None
    if params["account"] is not None:
        account = attempt(read_account, "account", params["account"])
        accounts.append(account)
    passwords = attempt(read_passwords, params["passwords"], params["password"],
                        account["name"] if account else None)
    if problems:
        module.fail_json(msg="\n".join(problems))
    return document, accounts, passwords


def main():
    module = AnsibleModule(
        argument_spec=dict(
            varnelctl=dict(type="str", default="varnelctl"),
            root=dict(type="str"),
            comment=dict(type="str"),
            admin_password=dict(type="str", required=True, no_log=True),
            admin_password_new=dict(type="str", no_log=True),
            # A document may hold passwords, and an account's fields one by mistake: no_log keeps
            # them out of the system log, and out of every message until the module has read them.
            document=dict(type="raw", no_log=True),
            settings=dict(type="dict"),
            # Each element is checked against ACCOUNT_FIELDS by the module: a role passes the list
            # as one template, which tools that check playbooks cannot expand into elements.
            accounts=dict(type="list", elements="dict", no_log=True),
            account=dict(type="dict", no_log=True),
            password=dict(type="str", no_log=True),
            passwords=dict(type="dict", no_log=True),
        ),
        required_by=dict(password=["account"]),
        supports_check_mode=True,
    )
    params = module.params
    # Ansible hides every text of a secret option in all output: the account names and settings of
    # a document or of accounts too, and so the words of messages and of the diff. What is secret
    # there is the passwords: only those, and the secret options themselves, are hidden.
    secrets = given_secrets(params)
    module.no_log_values.clear()
    module.no_log_values.update(secrets)
    # What the arguments show of a document and of an account: never a password it holds (one
    # among an account's fields is refused below).
    for account in (params["accounts"] or []) + [params["account"]]:
        for field in SECRET_FIELDS:
            if isinstance(account, dict) and field in account:
                account[field] = HIDDEN
    given = params["document"]
    params["document"] = HIDDEN if given is not None else None
    document, accounts, passwords = read_options(module, given)
    params["document"] = hidden_document(document)

    station = Station(module)
    new_admin = params["admin_password_new"]
    candidates = [params["admin_password"]]
    if new_admin is not None and new_admin != params["admin_password"]:
        candidates.insert(0, new_admin)
    base = station.open(candidates)
    rotate = new_admin is not None and station.admin != new_admin
    wanted = wanted_configuration(document, base, params["settings"], accounts, passwords)

    folder = tempfile.mkdtemp(prefix="varnel-config.")
    try:
        path = os.path.join(folder, "wanted.json")
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as stream:
            json.dump(wanted, stream, ensure_ascii=False)
        # The document is checked whole before anything is written, the Administrator's new
        # password included: a refused document leaves the station as it was.
        rc, out = station.call(["diff", path, "--json"], ok=(0, 3))
        changes = json.loads(out)
        changed = rc == 3
        if rotate and not module.check_mode:
            station.call(["user", "passwd", "Administrator", "--password-stdin"], [new_admin],
                         ok=(0, EXIT_SERVER_NOT_TOLD))
            station.admin = new_admin
        if changed and not module.check_mode:
            rc, out, err = station.run(["import", path, "--json"], [station.admin])
            if rc not in (0, EXIT_SERVER_NOT_TOLD):
                station.fail(err)
            changed = json.loads(out)["changed"]
            if rc == EXIT_SERVER_NOT_TOLD:
                # Stored, but the server could not be told to reload: a later change tells it.
                module.warn(err.strip())
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    result = dict(changed=changed or rotate, changes=changes)
    if module._diff:
        result["diff"] = diff_blocks(changes, rotate)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
