#!/usr/bin/env bash
# The installer of varnelctl under Wine, as a fleet would use it:
#  1. a silent install (/S) puts varnelctl.exe and its text into Program Files\Varnel, its folder
#     on the machine's PATH, the event source, and the uninstall entry with the version;
#  2. a new process finds `varnelctl --version` on the PATH, and its "/x" is an argument;
#  3. a silent uninstall removes all of that and gives the PATH back as it was;
#  4. the server's configuration in the registry is the same before and after (reg export).
# Usage: windows_installer_test.sh INSTALLER VERSION [window]   (window: the installer carries the
# window too: its files and its Start-menu entry come and go with the rest)
# The Wine environment (WINEPREFIX, locale) is given by scripts/test-windows.sh.
set -euo pipefail
installer=$1 version=$2
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
folder="$WINEPREFIX/drive_c/Program Files/Varnel"
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# Wine's tools write in the console's code page (866) with CR LF; their output goes through files,
# as Wine's services would hold a pipe open.
wine_out() { "$wine" "$@" </dev/null >"$work/out" 2>"$work/err"; }
reg_value() {  # KEY NAME: the value's data, nothing when there is none
  wine_out reg query "$1" /v "$2" || true
  iconv -f CP866 -t UTF-8 "$work/out" | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
export_configuration() {
  wine_out reg export 'HKLM\Software\Kestrine\Varnel' "$(windows_path "$1")" /y || fail "reg export: $(cat "$work/err")"
}
version_on_path() {  # what `varnelctl --version` prints in a new process that looks it up on the PATH
  wine_out cmd.exe /c "varnelctl --version" || true
  tr -d '\r' <"$work/out"
}

# The server's configuration, there before the program is installed.
"$wine" reg add 'HKLM\Software\Kestrine\Varnel' /v ServerTCPPort /t REG_DWORD /d 6111 /f </dev/null >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Kestrine\Varnel\Users' /v ivan /t REG_SZ /d 'зашифрованный' /f </dev/null >/dev/null 2>&1
export_configuration "$work/before.reg"
path_before=$(reg_value "$environment" Path)
[ -n "$path_before" ] || fail "no machine PATH to begin with"
[ -z "$(version_on_path)" ] || fail "varnelctl found on the PATH before the installation"

# ---- 1. silent install ----
wine_out "$(windows_path "$installer")" /S || fail "the installer: $(cat "$work/err")"
[ -f "$folder/varnelctl.exe" ] || fail "no varnelctl.exe in Program Files\\Varnel"
menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnel - программа конфигурации.lnk"
if [ "${3:-}" = window ]; then
  for file in TarvexWebConfig.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll qt.conf \
              plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll translations/qtbase_ru.qm; do
    [ -f "$folder/$file" ] || fail "no $file in Program Files\\Varnel"
  done
  [ -e "$menu_entry" ] || fail "no Start-menu entry"
fi
grep -q 'varnelctl — настройка сервера Varnel' "$folder/varnelctl.txt" || fail "no Russian text beside it"
[ "$(reg_value "$environment" Path)" = "$path_before;C:\\Program Files\\Varnel" ] ||
  fail "the machine PATH after the installation: $(reg_value "$environment" Path)"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\varnelctl'
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the uninstall entry's version"
[ "$(reg_value "$uninstall_key" Publisher)" = "Tarvex Varnel" ] ||
  fail "the uninstall entry's publisher: $(reg_value "$uninstall_key" Publisher)"
[ "$(reg_value "$uninstall_key" QuietUninstallString)" = '"C:\Program Files\Varnel\uninstall.exe" /S' ] ||
  fail "the uninstall entry's silent command"
source_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\varnelctl'
[ "$(reg_value "$source_key" EventMessageFile)" = 'C:\Program Files\Varnel\varnelctl.exe' ] ||
  fail "the event source: $(reg_value "$source_key" EventMessageFile)"

# ---- 2. on the PATH of a new process ----
[ "$(version_on_path)" = "varnelctl $version" ] || fail "varnelctl --version on the PATH: $(version_on_path)"
# A word starting with "/" is an argument, never an option of the Windows kind.
wine_out cmd.exe /c "varnelctl show /x" && fail "varnelctl show /x succeeded"
grep -qxF 'varnelctl: лишний аргумент: /x' <(tr -d '\r' <"$work/err") || fail "varnelctl show /x said: $(cat "$work/err")"

# ---- 3. silent uninstall ----
# The uninstaller runs on from a copy of itself in the temporary folder: it removes the folder
# first and gives the PATH back last, so the checks wait for both.
wine_out "C:\\Program Files\\Varnel\\uninstall.exe" /S || fail "the uninstaller: $(cat "$work/err")"
for _ in $(seq 60); do
  [ ! -e "$folder" ] && [ "$(reg_value "$environment" Path)" = "$path_before" ] && break
  sleep 1
done
[ ! -e "$folder" ] || fail "Program Files\\Varnel is still there: $(ls "$folder")"
[ ! -e "$menu_entry" ] || fail "the Start-menu entry is still there"
[ "$(reg_value "$environment" Path)" = "$path_before" ] ||
  fail "the machine PATH after the uninstallation: $(reg_value "$environment" Path)"
[ -z "$(reg_value "$uninstall_key" DisplayVersion)" ] || fail "the uninstall entry is still there"
[ -z "$(reg_value "$source_key" EventMessageFile)" ] || fail "the event source is still there"
[ -z "$(version_on_path)" ] || fail "varnelctl still found on the PATH"

# ---- 4. the configuration untouched ----
export_configuration "$work/after.reg"
cmp "$work/before.reg" "$work/after.reg" || fail "the configuration in the registry changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the installer: all checks passed"
