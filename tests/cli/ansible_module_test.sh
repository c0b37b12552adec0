#!/usr/bin/env bash
# The varnel_config module run on its own (as Ansible runs it, its arguments in a file) against a
# station on this machine: what it refuses, each with the message meant for it and without the
# secrets it was given.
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
  'new account without a password|"account": {"name": "kassir", "role": 2}|$.users[1]: новая учетная запись без пароля'
  'unknown setting, the tool'"'"'s message|"settings": {"Bogus": 1}|$.settings.Bogus: неизвестное поле'
  'the Administrator'"'"'s password among the passwords|"passwords": {"administrator": "pw-secret"}|меняет только admin_password_new'
  'a password among an account'"'"'s fields|"accounts": [{"name": "a", "password": "pw-secret"}]|accounts: '
  'a document that is no object|"document": "[1]"|document: ожидается объект JSON'
  'wrong Administrator password|"admin_password": "wrong-secret"|Пароль неверный'
)
for case in "${cases[@]}"; do
  IFS='|' read -r name arguments expected <<<"$case"
  ( umask 077
    printf '{"ANSIBLE_MODULE_ARGS": {"varnelctl": "%s", "root": "%s", "admin_password": "adm-secret", %s}}' \
      "$varnelctl" "$root" "$arguments" >"$work/args.json" )
  # A later "admin_password" in the arguments wins, as JSON objects are read here.
  rc=0
  /usr/bin/python3 "$module" "$work/args.json" >"$work/out" 2>&1 || rc=$?
  msg=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("msg", ""))' "$work/out" 2>/dev/null || cat "$work/out")
  [ "$rc" != 0 ] || fail "$name: not refused"
  grep -qF -- "$expected" <<<"$msg" || fail "$name: the message is \"$msg\""
  for secret in adm-secret pw-secret wrong-secret; do
    ! grep -qF "$secret" "$work/out" || fail "$name: $secret shown"
  done
done
[ "$(sha256sum "$root"/HKLM.sqlite*)" = "$store" ] || fail "a refused run changed the store"
((failures == 0)) || exit 1
echo "${#cases[@]} passed, 0 failed"
