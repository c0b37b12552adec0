#!/usr/bin/env bash
# Writes the stores of this folder with a varnelctl of the history's first format (the one whose
# Summary and Undo values begin with the number 1 in four bytes), and what that program itself
# showed of them, for the test that reads them with today's program (HistoryFormatTest):
#   HKLM.sqlite         twelve writes of every kind from the state found, nothing pruned
#   HKLM-pruned.sqlite  the same store after three more writes with HistoryRevisions 5
#   expected.json       what that varnelctl printed: history (TZ=UTC, both forms), for every
#                       revision the export right after its write, diff REV --json, and the
#                       export after rollback REV; the same for the pruned store
# Usage: make-fixture.sh VARNELCTL   (run once; the files are kept as they were written)
set -euo pipefail
varnelctl="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC ASAN_OPTIONS=detect_leaks=0
root="$work/root"
mkdir -p "$root/drive_c/VIRE/Tarvex"
password=""

run() {  # run ROOT [ARGS...] with the Administrator's password and more lines on stdin
  local r="$1"
  shift
  VARNEL_ROOT="$r" "$varnelctl" --admin-password-stdin "$@"
}
write() {
  local input="$1"
  shift
  printf '%s\n%s' "$password" "$input" | run "$root" "$@" >/dev/null
  run_export "$root" >"$work/export-$(revision "$root").json"
}
run_export() { printf '%s\n' "$password" | run "$1" export; }
revision() { printf '%s\n' "$password" | run "$1" history --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1]["revision"])'; }

run_export "$root" >"$work/export-0.json" </dev/null || true
printf '\nadm-secret\n' | run "$root" user passwd Administrator --password-stdin >/dev/null
password=adm-secret
run_export "$root" >"$work/export-1.json"
write '' set ServerTCPPort=6111 'ComputerName=станция' UseDCOM=0
write 'ivan-secret' user add ivan --role 2 --enabled --allow '10.0.0.*=касса' --allow '10.0.1.5' \
  --full-name 'Иванов Иван' --reports 1.2,2.20 --password-stdin
write 'kassir-secret-1' user add kassir --role 3 --deny 192.168.1.5 --enabled --password-stdin
write '' user modify ivan --full-name 'Петров Иван'
write 'kassir-secret-2' user passwd kassir --password-stdin
write '' user disable kassir
write '' user modify kassir --name 'кассир'
# An import that reorders the accounts, removes one, adds one and changes two settings.
printf '%s\n' "$password" | run "$root" export | python3 -c '
import json, sys
d = json.load(sys.stdin)
d["settings"]["SvodnRep"] = False
d["settings"]["PeriodAllSmena"] = 1
users = [u for u in d["users"] if u["name"] != "ivan"]
users.reverse()
users.append({"name": "гость", "full_name": "Гость", "role": 3, "enabled": False, "password": "guest-secret",
              "addresses": {"mode": "allow", "entries": []}, "reports": "none"})
d["users"] = users
json.dump(d, open(sys.argv[1], "w"), ensure_ascii=False)' "$work/import.json"
write '' import "$work/import.json"
write 'ivan-secret-2' user add ivan --role 1 --enabled --password-stdin
write '' rollback 5
write '' set ClientTab=0

export_after_rollbacks() {  # export_after_rollbacks NAME FIRST LAST: diff REV and the export after rollback REV
  local name="$1" from="$2" to="$3"
  local kept="$work/kept-$name"
  mkdir -p "$kept/drive_c/VIRE/Tarvex" && cp "$root/HKLM.sqlite" "$kept/HKLM.sqlite"
  cp "$root/HKLM.sqlite" "$work/$name"
  for rev in $(seq "$from" "$to"); do
    local copy="$work/copy"
    rm -rf "$copy" && mkdir -p "$copy/drive_c/VIRE/Tarvex" && cp "$kept/HKLM.sqlite" "$copy/HKLM.sqlite"
    printf '%s\n' "$password" | run "$copy" rollback "$rev" >/dev/null
    run_export "$copy" >"$work/rollback-$name-$rev.json"
    printf '%s\n' "$password" | run "$kept" diff "$rev" --json >"$work/diff-$name-$rev.json" || true
  done
  printf '%s\n' "$password" | run "$kept" history --json >"$work/history-$name.json"
  printf '%s\n' "$password" | run "$kept" history >"$work/history-$name.txt"
}
export_after_rollbacks HKLM.sqlite 0 12

# The bound lowered by hand (no command sets it), then three more writes: the oldest pruned.
sqlite3 "$root/HKLM.sqlite" "INSERT INTO registry_value (key, name, fold, type, data) VALUES (
  (SELECT id FROM registry_key WHERE fold = CAST('TARVEXWEBCONFIG' AS BLOB)),
  CAST('HistoryRevisions' AS BLOB), CAST('HISTORYREVISIONS' AS BLOB), 4, X'05000000')"
write '' set ServerTCPPort=6112
write 'ivan-secret-3' user passwd ivan --password-stdin
write '' user remove kassir
export_after_rollbacks HKLM-pruned.sqlite 11 15

python3 - "$work" "$here/expected.json" <<'PY'
import json, os, sys
work, out = sys.argv[1], sys.argv[2]
def load(name):
    with open(os.path.join(work, name), encoding="utf-8") as f:
        return f.read()
result = {"exports": {}, "stores": {}}
for rev in range(16):
    name = f"export-{rev}.json"
    if os.path.exists(os.path.join(work, name)):
        result["exports"][str(rev)] = load(name)
for store, revs in (("HKLM.sqlite", range(0, 13)), ("HKLM-pruned.sqlite", range(11, 16))):
    result["stores"][store] = {
        "history_json": load(f"history-{store}.json"),
        "history_text": load(f"history-{store}.txt"),
        "diff": {str(r): load(f"diff-{store}-{r}.json") for r in revs},
        "rollback_export": {str(r): load(f"rollback-{store}-{r}.json") for r in revs},
    }
with open(out, "w", encoding="utf-8") as f:
    json.dump(result, f, ensure_ascii=False, indent=1, sort_keys=True)
    f.write("\n")
PY
cp "$work/HKLM.sqlite" "$work/HKLM-pruned.sqlite" "$here/"
