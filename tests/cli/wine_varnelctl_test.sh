#!/usr/bin/env bash
# varnelctl.exe under Wine on the prefix's own HKEY_LOCAL_MACHINE and drive C:, checked from
# outside:
#  1. a configuration imported there and read back with Wine's own `reg query` shows the
#     registry layout the server reads: every key, value name, type and value (the expected
#     listing is written from the layout, not taken from a run);
#  2. `reg export` shows every text value with its last character, which it would drop from a
#     text stored without its terminating zero;
#  3. the same document imported by the Linux varnelctl into a fresh machine root and under
#     Wine exports to the same bytes on both (to a file and to standard output), which are the
#     document's own bytes;
#  4. Russian text reaches it on the command line and on standard input; its help names the
#     registry.
# Usage: wine_varnelctl_test.sh VARNELCTL_EXE DATA_DIR
# The Wine environment (WINEPREFIX, locale) and the Linux varnelctl (VARNEL_LINUX_VARNELCTL) are
# given by scripts/test-windows.sh.
set -euo pipefail
exe=$1 data=$2 host=${VARNEL_LINUX_VARNELCTL:-}
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
[ -x "$host" ] || { echo "no Linux varnelctl at '$host'" >&2; exit 1; }
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Runs varnelctl.exe with the given standard input; its output in $work/out and $work/err. The
# program's output goes through files: Wine's services would hold a pipe open.
run_exe() {
  local input=$1
  shift
  printf '%s' "$input" >"$work/in"
  env -u VARNEL_ROOT "$wine" "$exe" "$@" <"$work/in" >"$work/out" 2>"$work/err"
}
# Wine's reg.exe writes in the console's code page (866) with CR LF.
reg_query() { "$wine" reg query "$1" /s </dev/null 2>&1 | iconv -f CP866 -t UTF-8 | tr -d '\r'; }

"$wine" reg delete 'HKLM\Software\Kestrine\Varnel' /f </dev/null >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX/drive_c/VIRE/Tarvex"
rm -f "$WINEPREFIX/drive_c/VIRE/Tarvex/TarvexWebService.reloadparams"
document="$data/station.json"
# The Administrator's password as the document holds it. A document never sets it: the station
# is given it first, as its administrator would.
password='админ-1'

# ---- 1. the layout ----
run_exe $'\n'"$password"$'\n' --admin-password-stdin user passwd Administrator --password-stdin ||
  fail "the Administrator's password under Wine: $(cat "$work/err")"
run_exe "$password"$'\n' --admin-password-stdin import "$(windows_path "$document")" ||
  fail "import under Wine: $(cat "$work/err")"
[ "$(cat "$work/out")" = "Конфигурация загружена" ] || fail "import said: $(cat "$work/out")"
reg_query 'HKLM\Software\Kestrine\Varnel' >"$work/layout.txt"
diff -u "$data/station.reg-query.txt" "$work/layout.txt" || fail "reg query differs from the registry layout"
printf 'Params was changed\r\n' | cmp - "$WINEPREFIX/drive_c/VIRE/Tarvex/TarvexWebService.reloadparams" ||
  fail "the reload signal file"

# ---- 2. text values end with their zero ----
"$wine" reg export 'HKLM\Software\Kestrine\Varnel' "$(windows_path "$work/layout.reg")" /y </dev/null >/dev/null 2>&1 ||
  fail "reg export"
iconv -f UTF-16LE -t UTF-8 "$work/layout.reg" | tr -d '\r' |
  sed -n 's/^"\([^"]*\)"="\(.*\)"$/\1    REG_SZ    \2/p' | LC_ALL=C sort >"$work/export-texts.txt"
grep -F '    REG_SZ    ' "$work/layout.txt" | sed 's/^    //' | LC_ALL=C sort >"$work/query-texts.txt"
[ -s "$work/query-texts.txt" ] || fail "no text values"
diff -u "$work/query-texts.txt" "$work/export-texts.txt" || fail "text values as reg export shows them"

# ---- 3. the same document exports the same bytes on both systems ----
run_exe "$password"$'\n' --admin-password-stdin export "$(windows_path "$work/выгрузка-wine.json")" ||
  fail "export under Wine: $(cat "$work/err")"
run_exe "$password"$'\n' --admin-password-stdin export || fail "export to standard output under Wine"
cp "$work/out" "$work/stdout-wine.json"
mkdir -p "$work/root/drive_c/VIRE/Tarvex"
printf '\n%s\n' "$password" | VARNEL_ROOT="$work/root" "$host" --admin-password-stdin \
  user passwd Administrator --password-stdin >/dev/null || fail "the Administrator's password on Linux"
printf '%s\n' "$password" | VARNEL_ROOT="$work/root" "$host" --admin-password-stdin import "$document" >/dev/null ||
  fail "import on Linux"
printf '%s\n' "$password" | VARNEL_ROOT="$work/root" "$host" --admin-password-stdin export "$work/linux.json" ||
  fail "export on Linux"
cmp "$work/linux.json" "$work/выгрузка-wine.json" || fail "the exports of Linux and Wine differ"
cmp "$work/linux.json" "$work/stdout-wine.json" || fail "the export to standard output under Wine differs"
cmp "$document" "$work/linux.json" || fail "the export differs from the document"

# ---- 4. Russian text on the command line ----
run_exe "$password"$'\n' --admin-password-stdin set 'ComputerName=сервер №2' || fail "set under Wine: $(cat "$work/err")"
reg_query 'HKLM\Software\Kestrine\Varnel' | grep -qxF '    ComputerName    REG_SZ    сервер №2' ||
  fail "the name given on the command line"
run_exe "$password"$'\n' --admin-password-stdin set 'ComputerName=сервер ☃' && fail "a name outside code page 1251 was taken"
grep -qF 'содержит знаки, которых нет в кодовой странице 1251' "$work/err" ||
  fail "no message for text outside code page 1251: $(cat "$work/err")"

# The help says where the settings are on this system.
run_exe '' --help || fail "--help"
grep -qF 'в реестре (HKEY_LOCAL_MACHINE) и на диске C:' "$work/out" || fail "the help names another place: $(head -3 "$work/out")"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "varnelctl under Wine: registry layout, text values, exports identical to Linux: all checks passed"
