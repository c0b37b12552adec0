#!/usr/bin/env bash
# The installed window under Wine on a virtual screen (Xvfb), driven from outside with real keys
# as an administrator at the screen would, and its writes read back with Wine's own `reg query`,
# which knows nothing of the program:
#  1. the installer puts TarvexWebConfig.exe and its Start-menu entry on the machine, and
#     `TarvexWebConfig.exe --version` answers;
#  2. started, the window asks for the Administrator's password (set
#     before with varnelctl.exe); the password is typed; on the client page the server's address
#     and the TCP/IP connection with its port are typed, an account is added on the users page,
#     and "Сохранить" is clicked: the registry holds the new values and the new account, and the
#     program ends with code 0 when it is closed;
#  3. started again, the window is left open while varnelctl.exe changes another setting; the
#     window's own change, saved, brings up the merge dialog ("Varnel: конфигурация изменена
#     другой программой"), whose "Объединить и сохранить" stores both changes.
# Usage: windows_window_test.sh INSTALLER VERSION
# The Wine environment (WINEPREFIX, locale, fonts) is given by scripts/test-windows.sh.
set -euo pipefail
installer=$1 version=$2
: "${WINEPREFIX:?run the Windows tests with scripts/test-windows.sh}"
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
folder="$WINEPREFIX/drive_c/Program Files/Varnel"
entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnel - программа конфигурации.lnk"
settings='HKLM\Software\Kestrine\Varnel'

# One X server for the test, on a free display number: its lock file names our server (a number
# another session's server holds elsewhere would connect us to that one).
xvfb=""
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for number in $(seq 90 130); do
  [ -e "/tmp/.X$number-lock" ] && continue
  Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ "$(tr -d " " 2>/dev/null <"/tmp/.X$number-lock")" = "$xvfb" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1 &&
      break 2
    kill -0 $xvfb 2>/dev/null || continue 2
    sleep 0.1
  done
  kill $xvfb
done
export DISPLAY=":$number"

wine_out() { "$wine" "$@" </dev/null >"$work/out" 2>"$work/err"; }
reg_value() {  # KEY NAME: the value's data, nothing when there is none
  wine_out reg query "$1" /v "$2" || true
  iconv -f CP866 -t UTF-8 "$work/out" | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
varnelctl() { "$wine" "C:\\Program Files\\Varnel\\varnelctl.exe" "$@"; }
# Waits (up to 30 s) for a shown window whose title is exactly TITLE; prints its id.
window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
gone() {  # waits (up to 30 s) until no shown window has the title
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
text() { xdotool type --delay 30 "$1"; }
# VARNEL_WINDOW_TEST_SHOTS=folder keeps a picture of the window WINDOW at each step, NAME.png
# (scripts/screenshots-windows.sh draws the README's pictures so; needs xwd and netpbm).
shot() {  # NAME WINDOW
  [ -n "${VARNEL_WINDOW_TEST_SHOTS:-}" ] || return 0
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$2")"
  xwd -root | xwdtopnm 2>/dev/null | pnmcut "$X" "$Y" "$WIDTH" "$HEIGHT" | pnmtopng >"$VARNEL_WINDOW_TEST_SHOTS/$1.png"
}

# ---- 1. installed ----
# On a machine without the server's configuration (the installer test leaves its own there, with
# an account value the window was seen not to start on: no window within 30 s).
"$wine" reg delete "$settings" /f </dev/null >/dev/null 2>&1 || true
wine_out "$(windows_path "$installer")" /S || fail "the installer: $(cat "$work/err")"
# Its process may still be ending (the word it sends every window that the PATH changed): a window
# started meanwhile would wait for it.
# (Its Windows path, which no other process's command line holds.)
installer_process="\\\\$(basename "$installer" | sed 's/[.]/[.]/g')"
for _ in $(seq 300); do
  [ -e "$entry" ] && ! pgrep -f "$installer_process" >/dev/null && break
  sleep 0.1
done
[ -e "$entry" ] || fail "no Start-menu entry"
[ -f "$folder/TarvexWebConfig.exe" ] || fail "no TarvexWebConfig.exe in Program Files\\Varnel"
wine_out "C:\\Program Files\\Varnel\\TarvexWebConfig.exe" --version || fail "TarvexWebConfig.exe --version failed"
[ "$(tr -d '\r' <"$work/out")" = "TarvexWebConfig $version" ] || fail "TarvexWebConfig.exe --version: $(cat "$work/out")"

printf '\nSecret1\n' | varnelctl --admin-password-stdin user passwd Administrator --password-stdin >/dev/null 2>&1 ||
  fail "varnelctl.exe could not set the Administrator's password"

# Starts the installed window; its exit code is written to $work/exit when it ends.
start_window() {
  rm -f "$work/exit"
  ( "$wine" "C:\\Program Files\\Varnel\\TarvexWebConfig.exe" </dev/null >/dev/null 2>&1; echo $? >"$work/exit" ) 2>/dev/null &
  prompt=$(window "Varnel: ввод пароля") || { fail "no password prompt: $(xdotool search --name . getwindowname %@ 2>&1 | tr "\n" "/")"; return 1; }
  shot "$1-prompt" "$prompt"
  xdotool windowfocus --sync "$prompt"
  text Secret1
  xdotool key Return
  main=$(window "Tarvex Varnel: программа конфигурации") || { fail "no main window after the password"; return 1; }
  gone "Varnel: ввод пароля" || fail "the prompt stayed"
  # The keys typed from here on follow a click, which gives the window and the clicked control the
  # keyboard whenever the window takes its first input.
  shot "$1-main" "$main"
}
# Clicks inside the main window at X, Y from its top left corner: the settings pages' controls keep
# their place there (the client page's server address: 278 169; the first page tab: 80 12).
click_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
}
# Clicks the main window's button (Save: "Сохранить", Close: "Закрыть") with the mouse: the
# buttons keep their place at the window's lower right corner.
click_button() {
  local x y X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x=$((X + WIDTH - 195)) y=$((Y + HEIGHT - 21))
  [ "$1" = Close ] && x=$((X + WIDTH - 64))
  xdotool mousemove --sync "$x" "$y" click 1
}
exit_code() {
  for _ in $(seq 300); do [ -s "$work/exit" ] && { cat "$work/exit"; return 0; }; sleep 0.1; done
  echo "none"
}

# ---- 2. a setting and an account changed and saved ----
if start_window first; then
  # The server's address (clicked into), the TCP/IP option (arrow key), its port.
  click_at 278 169
  xdotool key ctrl+a
  text STATION7
  xdotool key Tab Right Tab ctrl+a
  text 6222
  shot first-typed "$main"
  # The users page, from the server page's button: a new account, its password twice.
  # The server page takes the focus on its port; from there Tab reaches the button.
  xdotool key ctrl+Tab Tab space
  shot first-users "$main"
  xdotool key Tab space
  shot first-editor "$main"
  text kassir
  xdotool key Tab
  text Pass-2027
  xdotool key Tab Tab Tab
  text Pass-2027
  xdotool key Return
  shot first-added "$main"
  click_button Save
  for _ in $(seq 300); do [ "$(reg_value "$settings" ComputerName)" = STATION7 ] && break; sleep 0.1; done
  shot first-saved "$main"
  [ "$(reg_value "$settings" ComputerName)" = STATION7 ] || fail "ComputerName after the save: $(reg_value "$settings" ComputerName)"
  [ "$(reg_value "$settings" UseDCOM)" = 0x0 ] || fail "UseDCOM after the save: $(reg_value "$settings" UseDCOM)"
  [ "$(reg_value "$settings" ClientTCPPort)" = 0x184e ] || fail "ClientTCPPort after the save: $(reg_value "$settings" ClientTCPPort)"
  [ -n "$(reg_value "$settings\Users" kassir)" ] || fail "no account kassir in the registry after the save"
  click_button Close
  [ "$(exit_code)" = 0 ] || fail "the window ended with code $(exit_code)"
fi

# ---- 3. varnelctl.exe changes the store while the window is open: the merge dialog ----
if start_window second; then
  # The client page's address in the window, the server's port in the store.
  click_at 80 12
  click_at 278 169
  xdotool key ctrl+a
  text STATION8
  printf "Secret1\n" | varnelctl --admin-password-stdin set ServerTCPPort=6444 >"$work/set" 2>&1 ||
    fail "varnelctl.exe set ServerTCPPort: $(cat "$work/set")"
  click_button Save
  merge=$(window "Varnel: конфигурация изменена другой программой") || fail "no merge dialog"
  if [ -n "${merge:-}" ]; then
    shot second-merge "$merge"
    # "Объединить и сохранить" is the dialog's default button.
    xdotool windowfocus --sync "$merge" key Return
    gone "Varnel: конфигурация изменена другой программой" || fail "the merge dialog stayed"
    for _ in $(seq 300); do [ "$(reg_value "$settings" ComputerName)" = STATION8 ] && break; sleep 0.1; done
    [ "$(reg_value "$settings" ComputerName)" = STATION8 ] || fail "ComputerName after the merge: $(reg_value "$settings" ComputerName)"
    [ "$(reg_value "$settings" ServerTCPPort)" = 0x192c ] || fail "ServerTCPPort after the merge: $(reg_value "$settings" ServerTCPPort)"
    [ -n "$(reg_value "$settings\Users" kassir)" ] || fail "the account kassir is gone after the merge"
  fi
  click_button Close
  [ "$(exit_code)" = 0 ] || fail "the window ended with code $(exit_code)"
fi

# ---- the machine given back: the silent uninstall, which leaves the configuration ----
wine_out "C:\\Program Files\\Varnel\\uninstall.exe" /S || fail "the uninstaller: $(cat "$work/err")"
for _ in $(seq 600); do [ ! -e "$folder" ] && [ ! -e "$entry" ] && break; sleep 0.1; done
[ ! -e "$folder" ] || fail "Program Files\\Varnel is still there: $(ls "$folder")"
[ ! -e "$entry" ] || fail "the Start-menu entry is still there"
[ "$(reg_value "$settings" ServerTCPPort)" = 0x192c ] || fail "the configuration went with the program"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the installed window saved to the registry and merged varnelctl.exe's change"
