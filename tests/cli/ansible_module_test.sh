#!/usr/bin/env bash
# The varnel_config module run on its own (as Ansible runs it, its arguments in a file) against a
# station on this machine: what it refuses, each with the message meant for it (naming the option
# and the path, never a traceback), without the secrets it was given and before anything is
# written.
set -euo pipefail
varnelctl=$(realpath "$1")
module=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

root=$work/root
mkdir -p "$root/drive_c"
printf '\nadm-secret\n' | VARNEL_ROOT=$root "$varnelctl" --admin-password-stdin user passwd Administrator --password-stdin >/dev/null
store=$(sha256sum "$root"/HKLM.sqlite*)

# name|module arguments besides the station's (JSON)|what its message must hold
cases=(
  'new account without a password, the Administrator'"'"'s to change|"admin_password_new": "rot-secret", "account": {"name": "kassir", "role": 2}|$.users[1]: новая учетная запись без пароля'
  'a line break ahead of a new Administrator password|"admin_password_new": "\nrot-secret"|admin_password_new: пароль не принят: в нем управляющий знак'
  'a line break inside a new Administrator password|"admin_password_new": "rot-secret\nsecondline"|admin_password_new: пароль не принят'
  'a line break inside the Administrator password|"admin_password": "adm-secret\nWRONG"|admin_password: пароль не принят'
  'a carriage return in an account'"'"'s password|"passwords": {"operator": "pw-secret\r"}|passwords.operator: пароль не принят'
  'a tab in the password of account|"account": {"name": "kassir"}, "password": "pw-secret\tx"|password: пароль не принят'
  'a password outside code page 1251|"account": {"name": "kassir"}, "password": "pw-secret\u2713"|password: пароль не принят: в нем знак вне кодовой страницы'
  'a password given as a number|"passwords": {"operator": 1234}|passwords.operator: пароль не принят: ожидается текст'
  'a line break in a document'"'"'s password|"document": {"users": [{"name": "a", "password": "pw-secret\nx"}]}|document.users[0].password: пароль не принят'
  'a document whose users is a number|"document": {"users": 5}|document.users: ожидается массив'
  'a document whose users hold no objects|"document": {"users": [{"name": "a"}, 7]}|document.users[1]: ожидается объект JSON'
  'a document whose user name is no text|"document": {"users": [{"name": 3}]}|document.users[0].name: ожидается текст'
  'a document whose settings are a list|"document": {"settings": [1], "users": []}|document.settings: ожидается объект JSON'
  'a document as JSON text that does not parse|"document": "{\"users\": [{\"name\": \"a\", \"password\": \"pw-secret\"}"|document: не читается как JSON'
  'an account that is no dictionary|"accounts": [{"name": "kassir"}, 5]|Elements value for option '"'"'accounts'"'"' is of type'
  'an account role that is no number|"accounts": [{"name": "a"}, {"name": "b", "role": "x"}]|accounts[1]: argument '"'"'role'"'"''
  'report identifiers given as numbers|"accounts": [{"name": "a", "reports": [1.2]}]|accounts[0].reports[0]: ожидается текст'
  'reports that are no list|"account": {"name": "a", "reports": 5}|account.reports: ожидается'
  'an address list of another mode|"account": {"name": "a", "addresses": {"mode": "open"}}|account: value of mode must be one of: allow, deny'
  'an address entry without a pattern|"account": {"name": "a", "addresses": {"mode": "deny", "entries": [{}]}}|account: missing required arguments: pattern'
  'settings given as a list|"settings": [1]|argument '"'"'settings'"'"' is of type'
  'unknown setting, the tool'"'"'s message|"settings": {"Bogus": 1}|$.settings.Bogus: неизвестное поле'
  'the Administrator'"'"'s password among the passwords|"passwords": {"administrator": "pw-secret"}|меняет только admin_password_new'
  'a password among an account'"'"'s fields|"accounts": [{"name": "a", "password": "pw-secret"}]|accounts[0].password: пароль учетной записи задается в passwords'
  'a document that is no object|"document": "[1]"|document: ожидается объект JSON'
  'wrong Administrator password|"admin_password": "wrong-secret"|Неверный пароль пользователя Administrator'
)
for case in "${cases[@]}"; do
  IFS='|' read -r name arguments expected <<<"$case"
  ( umask 077
    printf '{"ANSIBLE_MODULE_ARGS": {"varnelctl": "%s", "root": "%s", "admin_password": "adm-secret", %s}}' \
      "$varnelctl" "$root" "$arguments" >"$work/args.json" )
  # A later "admin_password" in the arguments wins, as JSON objects are read here.
  rc=0
  /usr/bin/python3 "$module" "$work/args.json" >"$work/out" 2>&1 || rc=$?
  msg=$(/usr/bin/python3 -c '
import json, sys
result = json.load(open(sys.argv[1]))
assert result["failed"] is True and "exception" not in result
print(result["msg"])' "$work/out" 2>/dev/null || cat "$work/out")
  [ "$rc" != 0 ] || fail "$name: not refused"
  grep -qF -- "$expected" <<<"$msg" || fail "$name: the message is \"$msg\""
  for secret in adm-secret pw-secret wrong-secret rot-secret secondline WRONG; do
    ! grep -qF "$secret" "$work/out" || fail "$name: $secret shown"
  done
done
[ "$(sha256sum "$root"/HKLM.sqlite*)" = "$store" ] || fail "a refused run changed the store"

# A run that writes keeps its comment with the revision it leaves.
( umask 077
  printf '{"ANSIBLE_MODULE_ARGS": {"varnelctl": "%s", "root": "%s", "admin_password": "adm-secret", "comment": "смена порта по заявке 17", "settings": {"ServerTCPPort": 7001}}}' \
    "$varnelctl" "$root" >"$work/args.json" )
/usr/bin/python3 "$module" "$work/args.json" >"$work/out" 2>&1 || fail "the commented run failed: $(cat "$work/out")"
history=$(printf 'adm-secret\n' | VARNEL_ROOT=$root "$varnelctl" --admin-password-stdin history --json)
/usr/bin/python3 -c 'import json,sys; h=json.loads(sys.argv[1]); sys.exit(0 if h[-1]["comment"] == "смена порта по заявке 17" and h[-1]["front_end"] == "varnelctl import" else 1)' "$history" \
  || fail "the run's comment is not in the history: $history"
((failures == 0)) || exit 1
echo "$((${#cases[@]} + 1)) passed, 0 failed"
