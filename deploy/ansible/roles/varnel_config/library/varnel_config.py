#!/usr/bin/python
# -*- coding: utf-8 -*-
# The configuration of a Varnel station brought to the one wanted, through varnelctl on the
# station: `export --without-passwords` gives what it holds, the wanted configuration is built on
# it, `diff --json` tells what an import would change (the comparison, passwords included, is
# varnelctl's own), and `import` writes it. Secrets reach varnelctl on its standard input or in a
# file readable by its owner alone, never on its command line or in its environment.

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
    diff mode (before and after per setting and per account; a password only as "изменен" or
    "без изменений").
  - Accounts a document or I(accounts) names without a password keep the password the station
    holds; a new account needs one. The Administrator's password changes only through
    I(admin_password_new).
options:
  varnelctl:
    description: The varnelctl program on the station.
    type: str
    default: varnelctl
  root:
    description: The machine root varnelctl works on (C(VARNEL_ROOT)); its own default when not given.
    type: str
  admin_password:
    description: The password of the web user Administrator as the station holds it now.
    type: str
    required: true
  admin_password_new:
    description:
      - A new password for the Administrator. It is set first and used from then on; once the
        station holds it, I(admin_password) may still be the old one (nothing is changed then).
    type: str
  document:
    description:
      - The whole configuration (a dict, or its JSON text) as C(varnelctl export --without-passwords)
        writes it. Its accounts are all the station's accounts. Without it, the station's own
        configuration is the base that I(settings) and I(accounts) change.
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

ACCOUNT_FIELDS = dict(
    name=dict(type="str", required=True),
    state=dict(type="str", default="present", choices=["present", "absent"]),
    full_name=dict(type="str"),
    role=dict(type="int"),
    enabled=dict(type="bool"),
    addresses=dict(type="dict"),
    reports=dict(type="raw"),
)


class Station:
    def __init__(self, module):
        self.module = module
        self.program = module.params["varnelctl"]
        self.environ = {"VARNEL_ROOT": module.params["root"]} if module.params["root"] else {}
        self.admin = module.params["admin_password"]

    def run(self, args, stdin_lines):
        rc, out, err = self.module.run_command(
            [self.program, "--admin-password-stdin"] + args,
            data="\n".join(stdin_lines), environ_update=self.environ)
        return rc, out, err

    def fail(self, err):
        lines = [line[len("varnelctl: "):] if line.startswith("varnelctl: ") else line
                 for line in err.strip().splitlines()]
        self.module.fail_json(msg="\n".join(lines) or "varnelctl failed")

    def call(self, args, stdin_lines=(), ok=(0,)):
        rc, out, err = self.run(args, [self.admin] + list(stdin_lines))
        if rc not in ok:
            self.fail(err)
        return rc, out


def find(users, name):
    for index, user in enumerate(users):
        if user.get("name", "").casefold() == name.casefold():
            return index
    return -1


def wanted_configuration(params, document, base):
    wanted = json.loads(json.dumps(document if document is not None else base))
    wanted.setdefault("settings", {}).update(params["settings"] or {})
    users = wanted.setdefault("users", [])
    accounts = list(params["accounts"] or []) + ([params["account"]] if params["account"] else [])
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
            if field != "state" and value is not None:
                user[field] = value
    passwords = dict(params["passwords"] or {})
    if params["account"] and params["password"] is not None:
        passwords[params["account"]["name"]] = params["password"]
    for name, password in passwords.items():
        index = find(users, name)
        if index < 0:
            continue
        if name.casefold() == "administrator":
            return None, "Пароль пользователя Administrator меняет только admin_password_new"
        users[index].pop("password_text", None)
        users[index]["password"] = password
    return wanted, None


def hide_document_passwords(params):
    """A document may carry passwords (a full export): what the module reports of its arguments
    shows them hidden, as it shows its own secret options."""
    for user in (params["document"] or {}).get("users", []):
        for field in ("password_text", "password"):
            if field in user:
                user[field] = "VALUE_SPECIFIED_IN_NO_LOG_PARAMETER"


def value_text(value):
    return value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)


def account_lines(account):
    lines = []
    for field, value in account.items():
        if field == "name":
            continue
        if field == "password_set":
            lines.append("  пароль: %s" % ("задан" if value else "не задан"))
        else:
            lines.append("  %s: %s" % (field, value_text(value)))
    return lines


def diff_texts(changes, rotated):
    before, after = [], []
    for setting in changes["settings"]:
        before.append("%s: %s" % (setting["name"], value_text(setting["before"])))
        after.append("%s: %s" % (setting["name"], value_text(setting["after"])))
    for account in changes["accounts"]:
        title = "учетная запись %s:" % account["name"]
        if account["change"] == "added":
            after += [title] + account_lines(account["after"])
        elif account["change"] == "removed":
            before += [title] + account_lines(account["before"])
        else:
            before.append(title)
            after.append(title)
            for field in account["fields"]:
                before.append("  %s: %s" % (field["field"], value_text(field["before"])))
                after.append("  %s: %s" % (field["field"], value_text(field["after"])))
            if account["password"] == "changed":
                after.append("  пароль: изменен")
            else:
                before.append("  пароль: без изменений")
                after.append("  пароль: без изменений")
    if changes["order_changed"]:
        after.append("порядок учетных записей: изменен")
    if rotated:
        after.append("пароль пользователя Administrator: изменен")
    return dict(before="".join(line + "\n" for line in before), after="".join(line + "\n" for line in after),
                before_header="станция", after_header="после импорта")


def main():
    module = AnsibleModule(
        argument_spec=dict(
            varnelctl=dict(type="str", default="varnelctl"),
            root=dict(type="str"),
            admin_password=dict(type="str", required=True, no_log=True),
            admin_password_new=dict(type="str", no_log=True),
            document=dict(type="raw"),
            settings=dict(type="dict"),
            # Each element is checked against ACCOUNT_FIELDS below: a role passes the list as one
            # template, which tools that check playbooks cannot expand into elements.
            accounts=dict(type="list", elements="dict"),
            account=dict(type="dict", options=ACCOUNT_FIELDS),
            password=dict(type="str", no_log=True),
            passwords=dict(type="dict", no_log=True),
        ),
        required_by=dict(password=["account"]),
        supports_check_mode=True,
    )
    accounts = []
    for account in module.params["accounts"] or []:
        checked = ArgumentSpecValidator(ACCOUNT_FIELDS).validate(account)
        if checked.error_messages:
            module.fail_json(msg="accounts: " + "; ".join(checked.error_messages))
        accounts.append(checked.validated_parameters)
    module.params["accounts"] = accounts
    document = module.params["document"]
    if isinstance(document, str):
        try:
            document = json.loads(document)
        except ValueError as error:
            module.fail_json(msg="document: %s" % error)
    if document is not None and not isinstance(document, dict):
        module.fail_json(msg="document: ожидается объект JSON")
    module.params["document"] = json.loads(json.dumps(document))
    hide_document_passwords(module.params)
    station = Station(module)
    new_admin = module.params["admin_password_new"]

    # The station's configuration, and which Administrator password it holds.
    rc, out, err = station.run(["export", "--without-passwords"], [station.admin])
    rotate = new_admin is not None and new_admin != station.admin
    if rc != 0 and rotate:
        rc_new, out_new, dummy = station.run(["export", "--without-passwords"], [new_admin])
        if rc_new == 0:
            rc, out, station.admin, rotate = rc_new, out_new, new_admin, False
    if rc != 0:
        station.fail(err)

    wanted, problem = wanted_configuration(module.params, document, json.loads(out))
    if problem:
        module.fail_json(msg=problem)

    if rotate and not module.check_mode:
        station.call(["user", "passwd", "Administrator", "--password-stdin"], [new_admin])
        station.admin = new_admin

    folder = tempfile.mkdtemp(prefix="varnel-config.")
    try:
        path = os.path.join(folder, "wanted.json")
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as stream:
            json.dump(wanted, stream, ensure_ascii=False)
        rc, out = station.call(["diff", path, "--json"], ok=(0, 3))
        changes = json.loads(out)
        changed = rc == 3
        if changed and not module.check_mode:
            rc, out = station.call(["import", path, "--json"])
            changed = json.loads(out)["changed"]
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    result = dict(changed=changed or rotate, changes=changes)
    if module._diff:
        result["diff"] = diff_texts(changes, rotate)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
