# -*- coding: utf-8 -*-
# The pure functions of the varnel_config module: what it refuses in passwords and documents and
# with which message, what it hides, the configuration it builds, and the blocks of its diff.
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "deploy", "ansible", "roles", "varnel_config", "library"))

import varnel_config as vc  # noqa: E402


def administrator(**fields):
    user = dict(name="Administrator", full_name="Administrator", role=0, enabled=True,
                addresses=dict(mode="allow", entries=[]), reports="all")
    user.update(fields)
    return user


# Standard input: an empty password is an empty line, which varnelctl reads as the empty password.
def test_standard_input_ends_every_line():
    assert vc.stdin_data([""]) == "\n"
    assert vc.stdin_data(["adm", ""]) == "adm\n\n"
    for split in ("a\nb", "a\r", "\n"):
        with pytest.raises(ValueError):
            vc.stdin_data(["adm", split])


@pytest.mark.parametrize("password, reason", [
    ("", None),
    ("пароль №1 «x»", None),
    ("new\nsecondline", "управляющий знак"),
    ("\nabc", "управляющий знак"),
    ("abc\r", "управляющий знак"),
    ("a\tb", "управляющий знак"),
    ("a\x00b", "управляющий знак"),
    ("a\x7fb", "управляющий знак"),
    ("a\x85b", "управляющий знак"),      # NEL, a line break of Unicode
    ("a\u2028b", "кодовой страницы"),   # LINE SEPARATOR
    ("a\u2713b", "кодовой страницы"),
    (1234, "ожидается текст"),
    (None, "ожидается текст"),
])
def test_passwords_that_cannot_be_typed_are_refused(password, reason):
    problem = vc.secret_problem(password)
    if reason is None:
        assert problem is None
    else:
        assert reason in problem
        with pytest.raises(vc.Refusal) as refusal:
            vc.check_secret("passwords.kassir", password)
        assert str(refusal.value).startswith("passwords.kassir: пароль не принят: ")
        if isinstance(password, str) and password:
            assert password not in str(refusal.value)


@pytest.mark.parametrize("document, message", [
    ("{\"users\": [", "document: не читается как JSON"),
    ("[1]", "document: ожидается объект JSON"),
    (7, "document: ожидается объект JSON"),
    (dict(users=5), "document.users: ожидается массив"),
    (dict(users=[administrator(), 3, "x"]), "document.users[1]: ожидается объект JSON\n"
                                            "document.users[2]: ожидается объект JSON"),
    (dict(users=[dict(name=["a"])]), "document.users[0].name: ожидается текст"),
    (dict(settings=[1]), "document.settings: ожидается объект JSON"),
    (dict(users=[dict(name="a", password="x\ny")]), "document.users[0].password: пароль не принят"),
    (dict(users=[dict(name="a", password=5)]), "document.users[0].password: пароль не принят: ожидается текст"),
])
def test_documents_of_a_wrong_shape_are_refused_by_path(document, message):
    with pytest.raises(vc.Refusal) as refusal:
        vc.read_document(document)
    assert str(refusal.value).startswith(message)


def test_a_document_is_read_from_its_text_and_never_shared():
    given = dict(users=[administrator()])
    read = vc.read_document(given)
    read["users"][0]["full_name"] = "changed"
    assert given["users"][0]["full_name"] == "Administrator"
    assert vc.read_document('{"users": [{"name": "a"}]}') == dict(users=[dict(name="a")])
    assert vc.read_document(None) is None


def test_every_secret_given_is_hidden_and_nothing_else():
    params = dict(admin_password="adm", admin_password_new="", password=None,
                  passwords=dict(operator="op", tovaroved=1234),
                  accounts=[dict(name="a", password="by-mistake"), 5], account=None,
                  document=dict(users=[dict(name="kassir", password_text="A0B1"), dict(name="x", password="clear"), 3]))
    assert vc.given_secrets(params) == set(["adm", "op", "1234", "by-mistake", "A0B1", "clear"])
    # A document text that does not read is a secret whole; one that reads, by its passwords.
    params.update(passwords=None, accounts=None, document='{"users": [{"name": "a", "password": "p"}')
    assert vc.given_secrets(params) == set(["adm", params["document"]])
    params["document"] = '{"users": [{"name": "a", "password": "p"}]}'
    assert vc.given_secrets(params) == set(["adm", "p"])


def test_a_document_is_shown_without_its_passwords():
    document = dict(users=[dict(name="a", password="p"), dict(name="b", password_text="A0"), dict(name="c")])
    shown = vc.hidden_document(document)
    assert [user.get("password", user.get("password_text")) for user in shown["users"]] == [vc.HIDDEN, vc.HIDDEN, None]
    assert document["users"][0]["password"] == "p"


@pytest.mark.parametrize("account, message", [
    (5, "accounts[0]: ожидается словарь"),
    (dict(name="a", password="p"), "accounts[0].password: пароль учетной записи задается в passwords"),
    (dict(name="a", role="x"), "accounts[0]: argument 'role'"),
    (dict(role=2), "accounts[0]: missing required arguments: name"),
    (dict(name="a", reports=5), "accounts[0].reports: ожидается \"all\", \"none\" или список"),
    (dict(name="a", reports=["1.2", 2.1]), "accounts[0].reports[1]: ожидается текст"),
    (dict(name="a", addresses=dict(mode="open")), "accounts[0]: value of mode must be one of: allow, deny"),
    (dict(name="a", addresses=dict(mode="deny", entries=[dict(description="d")])), "accounts[0]: missing required"),
])
def test_accounts_of_a_wrong_shape_are_refused_by_path(account, message):
    with pytest.raises(vc.Refusal) as refusal:
        vc.read_account("accounts[0]", account)
    assert str(refusal.value).startswith(message)


def test_an_account_keeps_only_the_fields_given():
    assert vc.read_account("account", dict(name="a", role="2", addresses=dict(mode="deny", entries=[dict(pattern="10.*")]))) == \
        dict(name="a", state="present", role=2, addresses=dict(mode="deny", entries=[dict(pattern="10.*")]))


def test_passwords_by_name():
    assert vc.read_passwords(dict(operator="op"), "k", "kassir") == dict(operator="op", kassir="k")
    for given, password, name in ((dict(ADMINISTRATOR="x"), None, None), (None, "x", "administrator")):
        with pytest.raises(vc.Refusal) as refusal:
            vc.read_passwords(given, password, name)
        assert "admin_password_new" in str(refusal.value)
    with pytest.raises(vc.Refusal):
        vc.read_passwords({5: "x"})


def test_the_wanted_configuration_over_the_base():
    base = dict(format_version=1, settings=dict(ServerTCPPort=6110, ComputerName="LOCALHOST"),
                users=[administrator(), dict(name="Operator", full_name="", role=2, enabled=True, password_text="A0",
                                             addresses=dict(mode="allow", entries=[]), reports="all"),
                       dict(name="old", role=3)])
    accounts = [dict(name="operator", state="present", full_name="Оператор"), dict(name="OLD", state="absent"),
                dict(name="gone", state="absent"), dict(name="kassir", state="present", role=2)]
    wanted = vc.wanted_configuration(None, base, dict(ComputerName="st1"), accounts, dict(operator="op", nobody="x"))
    assert wanted["settings"] == dict(ServerTCPPort=6110, ComputerName="st1")
    # Matched in any letter case, the account takes the name as given.
    assert [user["name"] for user in wanted["users"]] == ["Administrator", "operator", "kassir"]
    operator = wanted["users"][1]
    assert operator["full_name"] == "Оператор" and operator["password"] == "op" and "password_text" not in operator
    assert wanted["users"][2] == dict(name="kassir", full_name="", enabled=True, role=2,
                                      addresses=dict(mode="allow", entries=[]), reports="all")
    assert base["users"][1]["password_text"] == "A0" and len(base["users"]) == 3
    # A document is the base in place of the station's own configuration.
    assert vc.wanted_configuration(dict(users=[administrator()]), base, None, [], {}) == \
        dict(settings={}, users=[administrator()])


def lines(text):
    return text.splitlines()


def test_the_diff_is_one_block_per_account_by_the_window_labels():
    changes = dict(
        settings=[dict(name="UseDCOM", before=True, after=False), dict(name="PeriodAllSmena", before=1, after=0),
                  dict(name="ClientTCPPort", before=7000, after=6110), dict(name="Future", before="a", after="b")],
        accounts=[
            dict(name="Administrator", change="changed", password="unchanged",
                 fields=[dict(field="full_name", before="Administrator", after="Администратор сети АЗС")]),
            dict(name="tovaroved", change="added",
                 after=dict(name="tovaroved", full_name="Товаровед", role=3, enabled=True, password_set=True,
                            addresses=dict(mode="allow", entries=[]), reports=["2.1", "2.22"])),
            dict(name="operator", change="changed", password="changed",
                 fields=[dict(field="addresses", before=dict(mode="deny", entries=[dict(pattern="192.168.100.*", description="гости")]),
                              after=dict(mode="deny", entries=[dict(pattern="192.168.100.*", description="гости"),
                                                               dict(pattern="10.0.0.1", description="")])),
                         dict(field="enabled", before=True, after=False), dict(field="reports", before="all", after="none")]),
            dict(name="old", change="removed",
                 before=dict(name="old", full_name="", role=7, enabled=False, password_set=False,
                             addresses=dict(mode="allow", entries=[]), reports="none")),
        ],
        order_changed=True)
    blocks = vc.diff_blocks(changes, rotated=False)
    assert [block["before_header"] for block in blocks] == [
        "Параметры", "Учетная запись изменена: Administrator", "Учетная запись добавлена: tovaroved",
        "Учетная запись изменена: operator", "Учетная запись удалена: old", "Учетные записи"]
    assert all(block["before_header"] == block["after_header"] for block in blocks)
    settings, administrator_block, added, changed, removed, order = blocks
    assert lines(settings["before"]) == [
        "Подключаться к серверу Varnel (UseDCOM): Через DCOM",
        "Для включения смены в отчет за период, в период ОБЯЗАТЕЛЬНО должны входить (PeriodAllSmena): дата открытия",
        "Порт подключения к серверу Varnel (ClientTCPPort): 7000",
        "Future: a"]
    assert lines(settings["after"])[:2] == [
        "Подключаться к серверу Varnel (UseDCOM): Через TCP/IP",
        "Для включения смены в отчет за период, в период ОБЯЗАТЕЛЬНО должны входить (PeriodAllSmena): "
        "дата открытия И дата закрытия"]
    assert lines(administrator_block["before"]) == ["ФИО пользователя: Administrator", "пароль: без изменений"]
    assert lines(administrator_block["after"]) == ["ФИО пользователя: Администратор сети АЗС", "пароль: без изменений"]
    # An added account stands alone: no line of another account before or after it.
    assert added["before"] == ""
    assert lines(added["after"]) == [
        "ФИО пользователя: Товаровед", "Права пользователя: 3 Товаровед", "Обслуживание пользователя разрешено: да",
        "пароль: задан", "IP-адреса: не ограничены", "Отчеты:", "  2.1", "  2.22"]
    assert lines(changed["before"]) == [
        "IP-адреса: только запрещенные", "  192.168.100.*  гости", "Обслуживание пользователя разрешено: да",
        "Отчеты: все (НЕ НАСТРОЕНО)"]
    assert lines(changed["after"]) == [
        "IP-адреса: только запрещенные", "  192.168.100.*  гости", "  10.0.0.1", "Обслуживание пользователя разрешено: нет",
        "Отчеты: нет", "пароль: изменен"]
    assert lines(removed["before"]) == [
        "ФИО пользователя: ", "Права пользователя: 7", "Обслуживание пользователя разрешено: нет", "пароль: не задан",
        "IP-адреса: не ограничены", "Отчеты: нет"]
    assert removed["after"] == ""
    assert order["after"] == "порядок учетных записей изменен\n"


def test_a_new_administrator_password_shows_in_its_account_block():
    none = dict(settings=[], accounts=[], order_changed=False)
    assert vc.diff_blocks(none, rotated=False) == []
    assert vc.diff_blocks(none, rotated=True) == [dict(
        before_header="Учетная запись изменена: Administrator", after_header="Учетная запись изменена: Administrator",
        before="", after="пароль: изменен\n")]
    changed = dict(none, accounts=[dict(name="Administrator", change="changed", password="unchanged",
                                        fields=[dict(field="full_name", before="a", after="b")])])
    blocks = vc.diff_blocks(changed, rotated=True)
    assert len(blocks) == 1
    assert lines(blocks[0]["after"]) == ["ФИО пользователя: b", "пароль: изменен"]
    assert lines(blocks[0]["before"]) == ["ФИО пользователя: a"]
