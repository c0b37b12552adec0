#!/usr/bin/env bash
# A network of three stations on this machine, each with its own machine root, fresh as the
# package leaves it (no store yet, so an Administrator without a password), brought to one
# configuration by the example playbook (the varnel_config role and module, local connection,
# the passwords in an Ansible Vault file): the first run gives each station the Administrator's
# password and the configuration, the second changes nothing; after a change made behind
# Ansible's back on one station, --check --diff shows exactly that change and writes nothing; a
# station whose Administrator password is not the vault's fails alone while the others converge;
# a password with a line break is refused before anything is written. No secret appears in the
# output (-vvv), on the command line of any process or in varnelctl's environment.
set -euo pipefail
varnelctl=$(realpath "$1")
deploy=$(realpath "$2")

work=$(mktemp -d)
scanner=
cleanup() {
  [ -z "$scanner" ] || kill "$scanner" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
[ -z "${KEEP_WORK:-}" ] || trap - EXIT
export ASAN_OPTIONS=detect_leaks=0
export ANSIBLE_LOCAL_TEMP=$work/ansible-local ANSIBLE_REMOTE_TEMP=$work/ansible-remote ANSIBLE_HOME=$work/ansible-home
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_FORKS=3 ANSIBLE_DEPRECATION_WARNINGS=0 ANSIBLE_PIPELINING=1

fail() { echo "FAIL: $*" >&2; exit 1; }

# The secrets: made fresh, so finding one anywhere can only mean it leaked.
secret() { printf '%s-%s' "$1" "$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')"; }
admin=$(secret adm)
operator=$(secret op)
tovaroved=$(secret tov)
other_admin=$(secret other)
kassir=$(secret kassir)
rotated=$(secret rotated)
split_first=$(secret split)
split_second=$(secret line)
secrets=("$admin" "$operator" "$tovaroved" "$other_admin" "$kassir" "$rotated" "$split_first" "$split_second")

# varnelctl as the stations run it, recording every command line and environment it gets.
audit=$work/audit.log
cat > "$work/varnelctl" <<EOF
#!/bin/sh
{ printf 'ARGV:'; printf ' %s' "\$@"; printf '\n'; env; } >> "$audit"
exec "$varnelctl" "\$@"
EOF
chmod 0700 "$work/varnelctl"

# Every process's command line, read while the plays run.
( set +e
  while :; do cat /proc/[0-9]*/cmdline 2>/dev/null | tr '\0' ' ' >> "$work/cmdlines"; echo >> "$work/cmdlines"; sleep 0.05; done ) &
scanner=$!

station_ctl() {  # station, Administrator password, varnelctl's arguments...
  local root=$work/station$1 password=$2
  shift 2
  printf '%s\n' "$password" | VARNEL_ROOT=$root "$varnelctl" --admin-password-stdin "$@"
}
digest() { cat "$work"/station*/HKLM.sqlite* | sha256sum; }

# The stations as the package leaves them: the machine root, root's alone, with no store in it.
# The server is installed on stations 1 and 2 (its folder, where the reload signal goes).
mkdir -p "$work/inventory/group_vars/varnel_stations"
for n in 1 2 3; do
  mkdir -m 0700 "$work/station$n"
done
mkdir -p "$work/station1/drive_c/VIRE/Tarvex" "$work/station2/drive_c/VIRE/Tarvex"
{
  echo '[varnel_stations]'
  for n in 1 2 3; do
    echo "station$n varnel_config_root=$work/station$n varnel_config_host_settings='{\"ComputerName\": \"station$n.example.net\"}'"
  done
  echo '[varnel_stations:vars]'
  echo 'ansible_connection=local'
  echo 'ansible_become=false'
  echo 'ansible_python_interpreter=/usr/bin/python3'
  echo "varnel_config_varnelctl=$work/varnelctl"
} > "$work/inventory/hosts.ini"
vault=$work/inventory/group_vars/varnel_stations/vault.yml
( umask 077
  head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$work/vault-pass"
  # A fresh station's Administrator has no password: the vault's goes in as the new one.
  printf 'vault_varnel_%s: "%s"\n' admin_password "" admin_password_new "$admin" operator_password "$operator" \
    tovaroved_password "$tovaroved" kassir_password "$kassir" rotated_password "$rotated" \
    split_password "$split_first\\n$split_second" > "$vault" )
ansible-vault encrypt --vault-password-file "$work/vault-pass" "$vault" > /dev/null 2>&1
! grep -qF "$admin" "$vault" || fail "the vault file is not encrypted"

runs=0
playbook=$deploy/site.yml
play() {  # expected exit code, ansible-playbook's options...
  local expected=$1
  shift
  runs=$((runs + 1))
  log=$work/play$runs.log
  local rc=0 t0=$SECONDS
  ansible-playbook -vvv -i "$work/inventory/hosts.ini" --vault-password-file "$work/vault-pass" \
    "$playbook" "$@" > "$log" 2>&1 || rc=$?
  echo "run $runs: $((SECONDS - t0)) s" >&2
  [ "$rc" = "$expected" ] || { cat "$log" >&2; fail "ansible-playbook $* ended with $rc"; }
}
recap() {
  sed -nE 's/^(station[0-9]) +: ok=[0-9]+ +changed=([0-9]+) +unreachable=[0-9]+ +failed=([0-9]+).*/\1 changed=\2 failed=\3/p' "$log" | sort | tr '\n' ' '
}
expect_recap() { [ "$(recap)" = "$1" ] || { cat "$log" >&2; fail "run $runs: $(recap), expected $1"; }; }

# 0. The role without the Administrator's password stops before anything runs.
printf -- '- name: No password\n  hosts: varnel_stations\n  gather_facts: false\n  roles: [%s]\n' \
  "$deploy/roles/varnel_config" > "$work/nopassword.yml"
playbook=$work/nopassword.yml
play 2
expect_recap "station1 changed=0 failed=1 station2 changed=0 failed=1 station3 changed=0 failed=1 "
grep -qF 'missing required arguments: varnel_config_admin_password' "$log" || { cat "$log" >&2; fail "no refusal"; }
[ ! -e "$audit" ] || fail "varnelctl ran without the Administrator's password"

# 1. The first run gives every station the Administrator's password of the vault and the
#    configuration, each station its own address.
playbook=$deploy/site.yml
play 0
expect_recap "station1 changed=1 failed=0 station2 changed=1 failed=0 station3 changed=1 failed=0 "
for n in 1 2 3; do
  shown=$(station_ctl $n "$admin" show --json) || fail "station$n does not hold the vault's Administrator password"
  for expected in "\"ComputerName\":\"station$n.example.net\"" '"name":"operator"' '"name":"tovaroved"' \
                  '"mode":"deny"' '"full_name":"Администратор сети АЗС"' '"UseDCOM":false'; do
    grep -qF "$expected" <<< "$shown" || fail "station$n lacks $expected"
  done
done
for n in 1 2; do
  [ -e "$work/station$n/drive_c/VIRE/Tarvex/TarvexWebService.reloadparams" ] || fail "station$n got no reload signal"
done
# The accounts hold the vault's passwords: a document giving them asks for no change.
# (The passwords reach the helper on a descriptor of its own, never on its command line.)
( umask 077; station_ctl 1 "$admin" export --without-passwords > "$work/check.json" )
python3 -c '
import json, os, sys
operator, tovaroved = os.fdopen(3).read().split()
document = json.load(open(sys.argv[1]))
for user in document["users"]:
    user.update({"operator": {"password": operator}, "tovaroved": {"password": tovaroved}}.get(user["name"], {}))
json.dump(document, open(sys.argv[1], "w"))' "$work/check.json" 3<<< "$operator $tovaroved"
station_ctl 1 "$admin" diff "$work/check.json" > /dev/null || fail "station1's passwords are not the vault's"
rm -f "$work/check.json"

# 2. The second run finds nothing to do.
play 0
expect_recap "station1 changed=0 failed=0 station2 changed=0 failed=0 station3 changed=0 failed=0 "

# 3. A change behind Ansible's back on station 2: the check run shows it and writes nothing.
station_ctl 2 "$admin" set ClientTCPPort=7000 > /dev/null
before=$(digest)
play 0 --check --diff
expect_recap "station1 changed=0 failed=0 station2 changed=1 failed=0 station3 changed=0 failed=0 "
[ "$(digest)" = "$before" ] || fail "the check run changed a store"
shown_diff=$(grep -E '^([-+]|--- |\+\+\+ )' "$log" || true)
[ "$shown_diff" = "$(printf -- '--- before: Параметры\n+++ after: Параметры\n-%s: 7000\n+%s: 6110' \
                     'Порт подключения к серверу Varnel (ClientTCPPort)' 'Порт подключения к серверу Varnel (ClientTCPPort)')" ] ||
  { cat "$log" >&2; fail "the check run showed: $shown_diff"; }

# 4. Station 3's Administrator password is no longer the vault's: it fails alone, with the
#    tool's own message, and the others converge.
station_ctl 3 "$(printf '%s\n%s' "$admin" "$other_admin")" user passwd Administrator --password-stdin > /dev/null
play 2
expect_recap "station1 changed=0 failed=0 station2 changed=1 failed=0 station3 changed=0 failed=1 "
grep -qF '"msg": "Неверный пароль пользователя Administrator (из первой строки стандартного ввода): он не совпадает с паролем, сохраненным на этом компьютере; ничего не изменено"' "$log" || { cat "$log" >&2; fail "no tool's message"; }
grep -qF '"ClientTCPPort":6110' <<< "$(station_ctl 2 "$admin" show --json)" || fail "station2 did not converge"

# 5. The module on its own: one account with its password from the vault, and the
#    Administrator's password rotated (then used from there on; a second run finds it done).
cat > "$work/account.yml" <<'EOF'
- name: One account and a new Administrator password
  hosts: station1
  gather_facts: false
  tasks:
    - name: Kassir
      varnel_config:
        varnelctl: "{{ varnel_config_varnelctl }}"
        root: "{{ varnel_config_root }}"
        admin_password: "{{ vault_varnel_admin_password_new }}"
        admin_password_new: "{{ vault_varnel_rotated_password }}"
        account: {name: kassir, role: 2, full_name: Кассир}
        password: "{{ vault_varnel_kassir_password }}"
EOF
playbook=$work/account.yml
export ANSIBLE_LIBRARY=$deploy/roles/varnel_config/library
before=$(digest)
play 0 --check --diff
expect_recap "station1 changed=1 failed=0 "
[ "$(digest)" = "$before" ] || fail "the check run changed a store"
# One block per account, by the labels of the window: nothing of another account among them.
shown_diff=$(grep -E '^([-+]|--- |\+\+\+ )' "$log" || true)
expected_diff='--- before: Учетная запись добавлена: kassir
+++ after: Учетная запись добавлена: kassir
+ФИО пользователя: Кассир
+Права пользователя: 2 Оператор
+Обслуживание пользователя разрешено: да
+пароль: задан
+IP-адреса: не ограничены
+Отчеты: все (НЕ НАСТРОЕНО)
--- before: Учетная запись изменена: Administrator
+++ after: Учетная запись изменена: Administrator
+пароль: изменен'
[ "$shown_diff" = "$expected_diff" ] || { cat "$log" >&2; fail "the check run showed: $shown_diff"; }
play 0
expect_recap "station1 changed=1 failed=0 "
station_ctl 1 "$rotated" user show kassir | grep -qF 'ФИО пользователя: Кассир' || fail "no kassir, or no rotation"
play 0
expect_recap "station1 changed=0 failed=0 "

# 6. A password that a line break would split: refused on every station, naming the option and
#    never the password, before anything is written.
sed -e 's/hosts: station1/hosts: varnel_stations/' -e 's/vault_varnel_kassir_password/vault_varnel_split_password/' \
    -e 's/vault_varnel_admin_password_new/vault_varnel_rotated_password/' "$work/account.yml" > "$work/split.yml"
playbook=$work/split.yml
before=$(digest)
play 2
expect_recap "station1 changed=0 failed=1 station2 changed=0 failed=1 station3 changed=0 failed=1 "
[ "$(digest)" = "$before" ] || fail "a refused password changed a store"
grep -qF '"msg": "password: пароль не принят: в нем управляющий знак' "$log" || { cat "$log" >&2; fail "no refusal"; }

# 7. No secret anywhere.
kill "$scanner" || fail "the command lines were not read to the end"
scanner=
grep -qF -- "--vault-password-file" "$work/cmdlines" || fail "the command lines read miss ansible-playbook"
grep -q '^ARGV: --admin-password-stdin diff ' "$audit" || fail "the audit recorded no diff"
for s in "${secrets[@]}"; do
  for file in "$work"/play*.log "$audit" "$work/cmdlines"; do
    ! grep -qF "$s" "$file" || fail "a secret is in $(basename "$file")"
  done
done
echo "1 passed, 0 failed ($runs runs, ${SECONDS} s)"
