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
#     registry;
#  5. a table of hostile documents gets the same verdict, with the same problems at the same
#     paths, from varnelctl.exe and the Linux varnelctl (each over the same imported store), and
#     the longest user name the registry takes imports on both;
#  6. the accounts' key of a fresh machine is not readable by the Users group, and an access list
#     an administrator gives it survives a change of an account;
#  7. on a machine whose ANSI code page is 1252 (a second prefix), the bytes of an ANSI program
#     (ansi_peer, which writes and reads through the ANSI calls) round-trip through it, and a
#     value name outside that page blocks nothing and is replaced by an import.
# Usage: wine_varnelctl_test.sh VARNELCTL_EXE DATA_DIR ANSI_PEER_EXE
# The Wine environment (WINEPREFIX, locale) and the Linux varnelctl (VARNEL_LINUX_VARNELCTL) are
# given by scripts/test-windows.sh.
set -euo pipefail
exe=$1 data=$2 peer=$3 host=${VARNEL_LINUX_VARNELCTL:-}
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
# Wine's reg.exe writes in the console's code page (866) with CR LF. The program's own key (its
# revision and history, with their times) is left out: it is no part of what the server reads.
reg_query() {
  "$wine" reg query "$1" /s </dev/null 2>&1 | iconv -f CP866 -t UTF-8 | tr -d '\r' |
    awk '/^HKEY_/ { own = index($0, "\\Varnel\\TarvexWebConfig") > 0 } !own'
}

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
# The server's keys; the program's own key below them (its revision and history) is not theirs,
# nor are the keys a save switched out, kept for readers that held them ("<key>.TarvexWebConfig-old").
reg_query 'HKLM\Software\Kestrine\Varnel' |
  awk '/^HKEY_LOCAL_MACHINE\\Software\\Kestrine\\Varnel\\TarvexWebConfig/ || /\.TarvexWebConfig-old$/ { own = 1; next }
       /^HKEY_LOCAL_MACHINE/ { own = 0 } !own' >"$work/layout.txt"
diff -u "$data/station.reg-query.txt" "$work/layout.txt" || fail "reg query differs from the registry layout"
printf 'Params was changed\r\n' | cmp - "$WINEPREFIX/drive_c/VIRE/Tarvex/TarvexWebService.reloadparams" ||
  fail "the reload signal file"

# ---- 2. text values end with their zero ----
"$wine" reg export 'HKLM\Software\Kestrine\Varnel' "$(windows_path "$work/layout.reg")" /y </dev/null >/dev/null 2>&1 ||
  fail "reg export"
iconv -f UTF-16LE -t UTF-8 "$work/layout.reg" | tr -d '\r' |
  awk '/^\[HKEY_LOCAL_MACHINE\\Software\\Kestrine\\Varnel\\TarvexWebConfig/ || /\.TarvexWebConfig-old\]$/ { own = 1; next }
       /^\[/ { own = 0 } !own' |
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
# Read whole first: grep -q would end the pipe before reg.exe has written everything.
reg_query 'HKLM\Software\Kestrine\Varnel' >"$work/after-set.txt"
grep -qxF '    ComputerName    REG_SZ    сервер №2' "$work/after-set.txt" || fail "the name given on the command line"
run_exe "$password"$'\n' --admin-password-stdin set 'ComputerName=сервер ☃' && fail "a name outside code page 1251 was taken"
grep -qF 'содержит знаки, которых нет в кодовой странице 1251' "$work/err" ||
  fail "no message for text outside code page 1251: $(cat "$work/err")"

# The help says where the settings are on this system.
run_exe '' --help || fail "--help"
# (The help is wrapped to 80 columns: its words are read across the lines.)
tr -s '\r\n ' ' ' <"$work/out" | grep -qF 'в реестре (HKEY_LOCAL_MACHINE) и на диске C:' ||
  fail "the help names another place: $(head -5 "$work/out")"

# ---- 5. the same verdicts on both systems ----
mkdir -p "$work/hostile"
long() { head -c "$1" /dev/zero | tr '\0' n; }
swap() { # FILE FROM TO: the document with the first FROM replaced by TO
  local text
  text=$(cat "$document")
  printf '%s\n' "${text/"$2"/"$3"}" >"$work/hostile/$1.json"
}
swap longest-name '"name": "tovaroved"' "\"name\": \"$(long 16378)\""
swap name-too-long '"name": "tovaroved"' "\"name\": \"$(long 16379)\""
swap nul-in-description '"склад"' '"склад\u0000x"'
swap nul-in-computer-name '"сервер-АЗС.сеть"' '"host\u0000evil"'
swap number-overflow '"ServerTCPPort": 6111' '"ServerTCPPort": 1e400'
swap repeated-key '"role": 3,' '"role": 3, "role": 2, "rolle": 1,'
swap administrator-lockout '"CCC1D3C3CF0104"' '"0654535350581F"'
swap administrator-role '"role": 0,' '"role": 1,'
iconv -f UTF-8 -t CP1251 "$document" >"$work/hostile/cp1251.json"
{ cat "$document"; printf 'x'; } >"$work/hostile/bytes-after-the-end.json"
{ cat "$document"; printf '\0{}'; } >"$work/hostile/raw-nul.json"
{ long 5000 | tr n '['; long 5000 | tr n ']'; } >"$work/hostile/nested-deep.json"
verdicts=0
for file in "$work"/hostile/*.json; do
  name=$(basename "$file" .json)
  wine_code=0
  run_exe "$password"$'\n' --admin-password-stdin import --dry-run "$(windows_path "$file")" || wine_code=$?
  tr -d '\r' <"$work/err" >"$work/wine-verdict"
  linux_code=0
  printf '%s\n' "$password" | VARNEL_ROOT="$work/root" "$host" --admin-password-stdin import --dry-run "$file" \
    >/dev/null 2>"$work/linux-verdict" || linux_code=$?
  [ "$wine_code" = "$linux_code" ] || fail "$name: exit $wine_code under Wine, $linux_code on Linux"
  cmp -s "$work/wine-verdict" "$work/linux-verdict" ||
    fail "$name: the problems differ: $(diff "$work/linux-verdict" "$work/wine-verdict" | head -c 600)"
  case $name in
    longest-name) [ "$linux_code" = 3 ] || fail "$name refused (exit $linux_code): $(head -c 300 "$work/linux-verdict")" ;;
    *) [ "$linux_code" = 1 ] && grep -qF 'ничего не записано' "$work/linux-verdict" || fail "$name was not refused" ;;
  esac
  verdicts=$((verdicts + 1))
done
# The longest name is written whole on both systems.
run_exe "$password"$'\n' --admin-password-stdin import "$(windows_path "$work/hostile/longest-name.json")" ||
  fail "the longest name under Wine: $(head -c 300 "$work/err")"
printf '%s\n' "$password" | VARNEL_ROOT="$work/root" "$host" --admin-password-stdin import "$work/hostile/longest-name.json" \
  >/dev/null || fail "the longest name on Linux"
run_exe "$password"$'\n' --admin-password-stdin export || fail "export after the longest name under Wine"
cmp -s "$work/out" "$work/hostile/longest-name.json" || fail "the longest name does not come back whole under Wine"
echo "same verdicts on both systems for $verdicts documents"

# ---- 6. the accounts' access list ----
users_key='Software\Kestrine\Varnel\Users'
"$wine" reg delete 'HKLM\Software\Kestrine\Varnel' /f </dev/null >/dev/null 2>&1 || true
run_exe $'\n' --admin-password-stdin import "$(windows_path "$document")" || fail "import on a fresh machine: $(cat "$work/err")"
"$wine" "$peer" get-acl "$users_key" </dev/null >"$work/acl" 2>&1 || fail "reading the access list"
tr -d '\r' <"$work/acl" | grep -qxF 'D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)' ||
  fail "a fresh machine's accounts key: $(cat "$work/acl")"
given='D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;;KR;;;NS)'
"$wine" "$peer" set-acl "$users_key" "$given" </dev/null || fail "setting the access list"
# An import on a fresh machine keeps the (empty) Administrator password stored there.
run_exe $'\n' --admin-password-stdin user modify tovaroved --role 2 || fail "user modify: $(cat "$work/err")"
"$wine" "$peer" get-acl "$users_key" </dev/null 2>&1 | tr -d '\r' | grep -qxF "$given" ||
  fail "the access list given to the accounts key did not survive a change of an account"

# ---- 7. an ANSI peer on a machine whose ANSI code page is 1252 ----
prefix1252="$work/prefix-1252"
mkdir -p "$prefix1252"
run_1252() { LC_ALL=en_US.UTF-8 WINEPREFIX="$prefix1252" "$wine" "$@" </dev/null; }
run_exe_1252() {
  local input=$1
  shift
  printf '%s' "$input" >"$work/in"
  LC_ALL=en_US.UTF-8 WINEPREFIX="$prefix1252" env -u VARNEL_ROOT "$wine" "$exe" "$@" <"$work/in" >"$work/out" 2>"$work/err"
}
LC_ALL=en_US.UTF-8 WINEPREFIX="$prefix1252" "$wine" wineboot -i </dev/null >/dev/null 2>&1
[ "$(run_1252 "$peer" acp | tr -d '\r')" = 1252 ] || fail "the second prefix's ANSI code page is not 1252"
# "Ïåòð" in code page 1252 is the bytes of "Петр" in code page 1251: the server's bytes.
run_1252 "$peer" write "$users_key" CFE5F2F0 "" || fail "the ANSI writer"
run_1252 "$peer" write 'Software\Kestrine\Varnel\UsersInfo' "$(printf 'CFE5F2F0%s' "$(printf '$FIO' | xxd -p)")" \
  CFE5F2F020C8E2E0EDEEE2 || fail "the ANSI writer's details"
run_exe_1252 $'\n' --admin-password-stdin user show 'Петр' || fail "user show under code page 1252: $(cat "$work/err")"
grep -qF 'Петр Иванов' "$work/out" || fail "the ANSI writer's account read back: $(cat "$work/out")"
run_exe_1252 $'\nпароль-1\n' --admin-password-stdin user add 'Иван' --role 2 --full-name 'Иван Петров' --enabled \
  --password-stdin || fail "user add under code page 1252: $(cat "$work/err")"
run_1252 "$peer" list "$users_key" >"$work/ansi-users" 2>&1 || fail "the ANSI reader"
grep -q '^C8E2E0ED=' "$work/ansi-users" || fail "the ANSI reader does not find the bytes of 'Иван': $(cat "$work/ansi-users")"
grep -q '^CFE5F2F0=' "$work/ansi-users" || fail "the ANSI writer's account is gone: $(cat "$work/ansi-users")"
run_1252 "$peer" list 'Software\Kestrine\Varnel\UsersInfo' | tr -d '\r' |
  grep -qxF "$(printf 'C8E2E0ED%s' "$(printf '$FIO' | xxd -p | tr a-f A-F)")=C8E2E0ED20CFE5F2F0EEE2" ||
  fail "the ANSI reader does not find the bytes of 'Иван Петров'"
# A name no ANSI program can read, written by a Unicode one, blocks nothing; an import replaces it.
run_1252 reg add "HKLM\\$users_key" /v '日本' /d x /f >/dev/null 2>&1 || fail "reg add"
run_exe_1252 $'\n' --admin-password-stdin show || fail "show with a name outside the code page: $(cat "$work/err")"
run_exe_1252 $'\n\n' --admin-password-stdin import "$(windows_path "$document")" ||
  fail "import over a name outside the code page: $(cat "$work/err")"
LC_ALL=en_US.UTF-8 WINEPREFIX="$prefix1252" "$wine" reg query "HKLM\\$users_key" </dev/null 2>&1 | grep -q '日本' &&
  fail "the import left the name outside the code page"
LC_ALL=en_US.UTF-8 WINEPREFIX="$prefix1252" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "varnelctl under Wine: registry layout, text values, exports identical to Linux: all checks passed"
