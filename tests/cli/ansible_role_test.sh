#!/usr/bin/env bash
# The example playbook with the varnel_config role, run by Ansible on this machine
# (ansible-playbook -c local) against a temporary machine root: a check run that changes
# nothing, a first run that puts the configuration there, and a second run that finds nothing
# to do and leaves the store file as it was.
set -euo pipefail
varnelctl=$(realpath "$1")
deploy=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/drive_c/VIRE/Tarvex"
signal=$root/drive_c/VIRE/Tarvex/TarvexWebService.reloadparams
store=$root/HKLM.sqlite
export VARNEL_ROOT=$root ASAN_OPTIONS=detect_leaks=0
export ANSIBLE_LOCAL_TEMP=$work/ansible-local ANSIBLE_REMOTE_TEMP=$work/ansible-remote ANSIBLE_HOME=$work/ansible-home
export ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
export ANSIBLE_LOCALHOST_WARNING=0 ANSIBLE_INVENTORY_UNPARSED_WARNING=0

fail() { echo "FAIL: $*" >&2; exit 1; }

# The server as it stands before: its Administrator has the password the vault holds.
printf '\nchange-me-now\n' | "$varnelctl" --admin-password-stdin user passwd Administrator --password-stdin >/dev/null
rm -f "$signal"
printf '%s\n' '[varnel_servers]' 'localhost ansible_connection=local' > "$work/inventory.ini"

play() {
  ansible-playbook -i "$work/inventory.ini" -c local "$deploy/site.yml" \
    -e "varnelctl_path=$varnelctl" -e "varnel_root=$root" -e "varnel_admin_password=change-me-now" "$@" \
    > "$work/play.log" 2>&1 || { cat "$work/play.log" >&2; fail "ansible-playbook $*"; }
  grep -E '^localhost +:' "$work/play.log" | grep -oE 'changed=[0-9]+'
}
show() { printf 'change-me-now\n' | "$varnelctl" --admin-password-stdin show --json; }
state() { sha256sum "$store" "$store-wal" 2>/dev/null; stat -c '%n %Y.%y' "$store"; }

before=$(show)
state_before=$(state)
[ "$(play --check)" = changed=1 ] || fail "the check run does not tell of a change"
[ "$(show)" = "$before" ] && [ "$(state)" = "$state_before" ] || fail "the check run changed the store"
[ ! -e "$signal" ] || fail "the check run wrote the signal file"

[ "$(play)" = changed=1 ] || fail "the first run does not report changed"
after=$(show)
for expected in '"ComputerName":"varnel.example.net"' '"name":"operator"' '"name":"tovaroved"' \
                '"pattern":"192.168.100.*"' '"mode":"deny"' '"full_name":"Администратор сети АЗС"'; do
  grep -qF "$expected" <<< "$after" || fail "the store lacks $expected"
done
[ -e "$signal" ] || fail "the first run wrote no signal file"
printf 'change-me-now\n' | "$varnelctl" --admin-password-stdin export "$work/exported.json"
cmp -s "$work/exported.json" "$deploy/files/varnel-config.json" || fail "the store does not hold the document"

rm "$signal"
state_before=$(state)
sleep 1
[ "$(play)" = changed=0 ] || fail "the second run reports a change"
[ "$(state)" = "$state_before" ] || fail "the second run modified the store file"
[ ! -e "$signal" ] || fail "the second run wrote the signal file"
echo "1 passed, 0 failed"
