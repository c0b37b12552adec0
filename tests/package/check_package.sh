#!/usr/bin/env bash
# Builds the two Debian packages (varnelctl, the command line; tarvexwebconfig, the window) and
# checks them as an administrator's machine meets them: their control fields (varnelctl without
# Qt or polkit), every file in its place with its mode, lintian, the programs run from the
# unpacked packages (and varnelctl's help against its man page), the desktop entry and the
# polkit action, and (as root) install, remove, purge and the upgrade from the single 1.0.0
# package with dpkg on a throw-away root that leaves this machine's own system alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=tests/package

debs=$(scripts/package.sh)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli_deb=$(grep '/varnelctl_[^/]*\.deb$' <<<"$debs" || true)
gui_deb=$(grep '/tarvexwebconfig_[^/]*\.deb$' <<<"$debs" || true)
if [ "$(wc -l <<<"$debs")" != 2 ] || [ -z "$cli_deb" ] || [ -z "$gui_deb" ]; then
  echo "expected the two packages varnelctl and tarvexwebconfig, got: $debs" >&2
  exit 1
fi

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
# expect NAME ACTUAL WANTED
expect() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', want '$3'"; fi
}
# expect_match NAME TEXT EXTENDED-REGEX
expect_match() {
  if grep -Eq -- "$3" <<<"$2"; then pass "$1"; else fail "$1: '$2' does not match /$3/"; fi
}

version=$(sed -nE 's/^project\(TarvexWebConfig VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
program=/usr/sbin/TarvexWebConfig
wrapper=/usr/bin/tarvexwebconfig-pkexec
varnelctl_path=/usr/sbin/varnelctl
net=/usr/libexec/varnelctl/NET

# --- Control fields -------------------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
# A relation field as one package name a line, without versions.
names() { field "$1" "$2" | tr -d ' ' | tr ',|' '\n\n' | sed -E 's/\(.*//'; }
for deb in "$cli_deb" "$gui_deb"; do
  name=$(basename "$deb" | cut -d_ -f1)
  expect "$name: Package" "$(field "$deb" Package)" "$name"
  expect "$name: Version" "$(field "$deb" Version)" "$version"
  expect "$name: Source" "$(field "$deb" Source)" tarvexwebconfig
  expect "$name: Architecture" "$(field "$deb" Architecture)" "$(dpkg --print-architecture)"
  expect "$name: Section" "$(field "$deb" Section)" admin
  expect "$name: Priority" "$(field "$deb" Priority)" optional
  expect_match "$name: Maintainer" "$(field "$deb" Maintainer)" '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$'
  description=$(field "$deb" Description)
  expect_match "$name: Description's synopsis" "$(head -n 1 <<<"$description")" '^[a-z].{10,78}[^.]$'
  expect_match "$name: Description's long text" "$(sed -n 2p <<<"$description")" '^ [a-zA-Z].{20,}'
  control_modes=$(dpkg-deb -I "$deb" | awk '$4 == "lines" { print ($5 == "*" ? "x" $6 : "-" $5) }' | sort | tr '\n' ' ')
  if [ "$deb" = "$cli_deb" ]; then wanted_modes="-control -md5sums xpostinst xpostrm xpreinst "; else wanted_modes="-control -md5sums "; fi
  expect "$name: maintainer scripts executable, nothing else" "$control_modes" "$wanted_modes"
done
cli_depends=$(names "$cli_deb" Depends)
for package in libc6 libsqlite3-0 libstdc++6; do
  if grep -qx "$package" <<<"$cli_depends"; then pass "varnelctl depends on $package"; else fail "varnelctl's Depends lacks $package"; fi
done
expect "varnelctl depends on nothing of a desktop (no Qt, polkit or fonts)" \
  "$(grep -Ei 'qt|polkit|pkexec|fontconfig|freetype|x11|xcb' <<<"$cli_depends" || true)" ""
expect "varnelctl takes over from the single package" "$(field "$cli_deb" Breaks)/$(field "$cli_deb" Replaces)" \
  "tarvexwebconfig (<< $version)/tarvexwebconfig (<< $version)"
expect_match "tarvexwebconfig depends on varnelctl of its own version" "$(field "$gui_deb" Depends)" \
  "(^|, )varnelctl \(= $version\)(,|$)"
gui_depends=$(names "$gui_deb" Depends)
for package in pkexec qt6-translations-l10n libc6 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6; do
  if grep -qx "$package" <<<"$gui_depends"; then pass "tarvexwebconfig depends on $package"; else fail "tarvexwebconfig's Depends lacks $package"; fi
done
gui_suggests=$(names "$gui_deb" Suggests)
for package in cockpit-system x-terminal-emulator; do
  if grep -qx "$package" <<<"$gui_suggests"; then pass "tarvexwebconfig suggests $package"; else fail "tarvexwebconfig's Suggests lacks $package"; fi
done

# --- Files ------------------------------------------------------------------------------------
for deb in "$cli_deb" "$gui_deb"; do
  name=$(basename "$deb" | cut -d_ -f1)
  listing=$(dpkg-deb -c "$deb")
  files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort)
  wanted=$(grep -v '^#' "$here/files-$name.txt" | sort)
  if [ "$files" = "$wanted" ]; then
    pass "$name: file list with modes and owners"
  else
    fail "$name: file list differs from $here/files-$name.txt (< package, > wanted):"
    diff <(echo "$files") <(echo "$wanted") >&2 || true
  fi
  odd_dirs=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $1, $2, $6 }' <<<"$listing")
  expect "$name: folders drwxr-xr-x root/root" "$odd_dirs" ""
done

# --- lintian: no error and no warning, with no override -----------------------------------------
if lintian --fail-on error,warning "$cli_deb" "$gui_deb" >"$work/lintian.txt" 2>&1; then
  pass "lintian"
else
  fail "lintian:"
  cat "$work/lintian.txt" >&2
fi
cat "$work/lintian.txt"

# --- The unpacked package ---------------------------------------------------------------------
tree=$work/tree
dpkg-deb -x "$cli_deb" "$tree"
dpkg-deb -x "$gui_deb" "$tree"
# A bare environment: no display, no Qt platform, no machine root.
bare() { env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

output=$(bare "$tree$program" --version 2>&1) && status=0 || status=$?
expect "program --version without a display" "$status:$output" "0:TarvexWebConfig $version"

bare "$tree$net" >/dev/null 2>"$work/net.txt" && status=0 || status=$?
output=$(iconv -f CP866 -t UTF-8 "$work/net.txt")
expect "NET without arguments fails as a wrong command line" "$status" 1
expect_match "NET prints its usage in code page 866" "$output" 'NET START \| STOP <служба>'
bare "$tree$net" PAUSE VarnelService >/dev/null 2>&1 && status=0 || status=$?
expect "NET with an unknown command fails as a wrong command line" "$status" 1

# varnelctl answers --help without a store, and its man page names every command and option
# that its help (of every command, walked down) names.
{
  varnelctl=$tree$varnelctl_path
  help_walk() {
    local help sub
    help=$(bare "$varnelctl" "$@" --help) || { fail "varnelctl $* --help"; return 0; }
    grep -oE -- '--[a-z][a-z-]*' <<<"$help" >>"$work/varnelctl-options"
    for sub in $(sed -n '/^Команды:/,/^$/p' <<<"$help" | awk 'NR > 1 && /^  [^ ]/ { print $1 }'); do
      echo "${*:+$* }$sub" >>"$work/varnelctl-commands"
      help_walk "$@" "$sub"
    done
  }
  : >"$work/varnelctl-commands"
  : >"$work/varnelctl-options"
  help_walk
  expect_match "varnelctl --help lists its commands" "$(cat "$work/varnelctl-commands")" '^user add$'
  for place in man8 ru/man8; do
    man_text=$(gzip -dc "$tree/usr/share/man/$place/varnelctl.8.gz" | MANWIDTH=250 man -l -)
    missing=$(
      while read -r command; do
        grep -qE "^ +$command( |$)" <<<"$man_text" || echo "$command"
      done <"$work/varnelctl-commands"
      sort -u "$work/varnelctl-options" | while read -r option; do
        grep -qF -- "$option" <<<"$man_text" || echo "$option"
      done
    )
    expect "varnelctl's man page $place names every command and option of its help" "$missing" ""
  done

  # The bash completion knows every command and option of the help, and completes them, and the
  # user names once the line names the Administrator's password file.
  completion=$tree/usr/share/bash-completion/completions/varnelctl
  unknown=$(
    tr ' ' '\n' <"$work/varnelctl-commands" | sort -u | while read -r word; do
      grep -qw -- "$word" "$completion" || echo "$word"
    done
    sort -u "$work/varnelctl-options" | while read -r option; do
      grep -qF -- "$option" "$completion" || echo "$option"
    done
  )
  expect "bash completion knows every command and option of the help" "$unknown" ""
  mkdir -p "$work/completion-root"
  : >"$work/admin-password"
  chmod 600 "$work/admin-password"
  VARNEL_ROOT=$work/completion-root "$varnelctl" --admin-password-file "$work/admin-password" \
    user add oper --role 2 --password-stdin <<<"secret" >/dev/null
  complete_line() {
    PATH=$tree/usr/sbin:$PATH VARNEL_ROOT=$work/completion-root bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      shift
      COMP_WORDS=("$@")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE="${COMP_WORDS[*]}"
      COMP_POINT=${#COMP_LINE}
      _varnelctl
      ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$@"
  }
  expect "completes the commands" "$(complete_line varnelctl '')" "diff export history import revert rollback service set show user "
  expect "completes a command's options" "$(complete_line varnelctl import --d)" "--dry-run "
  expect "completes the user names" \
    "$(complete_line varnelctl --admin-password-file "$work/admin-password" user passwd '')" "Administrator oper "
  expect "completes no names without the password file" "$(complete_line varnelctl user show '')" ""
}

for package in varnelctl tarvexwebconfig; do
  changelog_version=$(gzip -dc "$tree/usr/share/doc/$package/changelog.gz" |
    dpkg-parsechangelog -l - -S Version 2>/dev/null || true)
  expect "$package: changelog's latest entry" "$changelog_version" "$version"
done
# Every manual page in English, untranslated, where man looks under LANG=C (an ssh session, a
# minimal system), and in Russian where a Russian locale looks, without a mandoc warning (its
# style notes count a Cyrillic letter as its escape, so no Russian line could pass them).
for page in TarvexWebConfig NET varnelctl; do
  for place in man8 ru/man8; do
    man_file=$tree/usr/share/man/$place/$page.8.gz
    man_head=$(gzip -dc "$man_file" | grep -m1 '^\.TH' || true)
    expect_match "man page $place/$page" "$man_head" "^\.TH [A-Z]+ 8 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"TarvexWebConfig $version\""
    lint=$(gzip -dc "$man_file" | mandoc -T lint -W warning 2>&1 || true)
    expect "mandoc -T lint $place/$page" "$lint" ""
  done
done
expect_match "Russian man page is Russian" "$(gzip -dc "$tree/usr/share/man/ru/man8/varnelctl.8.gz" | grep -m1 '^\.SH')" '^\.SH ИМЯ$'
# Under LANG=C man shows the untranslated pages: plain ASCII text, and not a troff warning.
for page in man8/TarvexWebConfig.8 man1/tarvexwebconfig-pkexec.1 man8/NET.8 man8/varnelctl.8; do
  shown=$(env -i PATH=/usr/bin:/bin LANG=C MANWIDTH=80 man -M "$tree/usr/share/man" "$(basename "${page%.*}")" 2>"$work/man-warnings.txt" || true)
  expect "LANG=C man $(basename "${page%.*}"): no warning" "$(cat "$work/man-warnings.txt")" ""
  expect_match "LANG=C man $(basename "${page%.*}"): the English page" "$shown" '^NAME$'
  expect "LANG=C man $(basename "${page%.*}"): plain ASCII" "$(LC_ALL=C grep -c '[^[:print:][:space:]]' <<<"$shown" || true)" 0
done

metainfo=$tree/usr/share/metainfo/org.tarvex.varnel.webconfig.metainfo.xml
if appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.txt" 2>&1; then pass "appstreamcli validate"; else
  fail "appstreamcli validate:"
  cat "$work/appstream.txt" >&2
fi
expect "AppStream names the desktop entry" "$(xmllint --xpath 'string(//launchable[@type="desktop-id"])' "$metainfo")" \
  tarvexwebconfig.desktop
for size in 16 22 24 32 48 64 128 256; do
  png=$tree/usr/share/icons/hicolor/${size}x$size/apps/tarvexwebconfig.png
  expect_match "icon ${size}x$size" "$(file -b "$png")" "^PNG image data, $size x $size,"
done

desktop=$tree/usr/share/applications/tarvexwebconfig.desktop
if desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1; then pass "desktop-file-validate"; else
  fail "desktop-file-validate:"
  cat "$work/desktop.txt" >&2
fi
expect "desktop entry's Russian texts are spelt as the program's (е, not ё)" \
  "$(grep -E '^(Name|GenericName|Comment)\[ru\]=' "$desktop" | grep 'ё' || true)" ""
expect "desktop entry starts the wrapper" "$(sed -n 's/^Exec=//p' "$desktop")" "$(basename "$wrapper")"
expect "the wrapper starts the program through pkexec" "$(grep -v '^#' "$tree$wrapper")" "exec pkexec $program \"\$@\""
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] &&
   xmllint --noout "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg"; then
  pass "desktop entry's icon is in the package, well-formed"
else
  fail "desktop entry's icon $icon is missing or not well-formed"
fi

# The menu entry's StartupWMClass is the class of the running program's windows, and they carry
# the program's icon: the unpacked program on a virtual X server of its own.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
mkdir -p "$work/wm-root"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display_number=$(head -n 1 "$work/display")
env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY=":$display_number" VARNEL_ROOT="$work/wm-root" "$tree$program" \
  >/dev/null 2>&1 &
program_pid=$!
window=
for _ in $(seq 100); do
  window=$(DISPLAY=":$display_number" xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.2
done
running_class=$(DISPLAY=":$display_number" xprop -id "${window:-0}" WM_CLASS 2>/dev/null | sed -E 's/.*= "[^"]*", "([^"]*)"$/\1/')
icon_sizes=$(DISPLAY=":$display_number" xprop -id "${window:-0}" _NET_WM_ICON 2>/dev/null | grep -c 'Icon (' || true)
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
kill "$xvfb_pid" 2>/dev/null || true
wait "$xvfb_pid" 2>/dev/null || true
expect "desktop entry's StartupWMClass is the running window's WM_CLASS" "$running_class" "$wm_class"
# Every size up to 128 pixels: the toolkit leaves the 256 one out of the window's property.
expect "the window carries its icon in seven sizes" "$icon_sizes" 7

policy=$(echo "$tree"/usr/share/polkit-1/actions/*.policy)
if xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd "$policy" 2>"$work/policy.txt"; then
  pass "polkit policy valid against its DTD"
else
  fail "polkit policy:"
  cat "$work/policy.txt" >&2
fi
xpath() { xmllint --xpath "string($1)" "$policy"; }
expect "polkit file named after its action" "$(basename "$policy" .policy)" "$(xpath '/policyconfig/action/@id')"
expect "polkit exec.path" "$(xpath '//annotate[@key="org.freedesktop.policykit.exec.path"]')" "$program"
expect "polkit allow_gui" "$(xpath '//annotate[@key="org.freedesktop.policykit.exec.allow_gui"]')" true
expect "polkit active session" "$(xpath '//defaults/allow_active')" auth_admin_keep
expect "polkit other sessions" "$(xpath '//defaults/allow_any')/$(xpath '//defaults/allow_inactive')" auth_admin/auth_admin

# --- dpkg round trip on a throw-away root ----------------------------------------------------
# --force-script-chrootless runs the maintainer scripts here, not in a chroot, with DPKG_ROOT
# naming the throw-away root; the scripts put every path under it. This machine's own machine
# root is compared before and after, and nothing goes on when the scripts missed DPKG_ROOT.
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the dpkg round trip needs root"
else
  root=$work/dpkg-root
  state=$root/var/lib/varnel
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
  touch "$root/var/lib/dpkg/status"
  host_before=$(stat -c '%a %U %G' /var/lib/varnel 2>/dev/null || echo none)
  dpkg_root() {
    PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends "$@" >"$work/dpkg.txt" 2>&1 ||
      { cat "$work/dpkg.txt" >&2; return 1; }
  }
  gone() { test -e "$1" && echo present || echo gone; }
  round_trip() {
    dpkg_root -i "$cli_deb" "$gui_deb" || return 1
    [ -d "$state" ] || { echo "install did not create the machine root under the throw-away root" >&2; return 1; }
    expect "installed programs" "$(stat -c '%a' "$root$program" "$root$varnelctl_path" "$root$wrapper" | tr '\n' ' ')" "755 755 755 "
    expect "machine root created for root alone" "$(stat -c '%a %U %G' "$state")" "700 root root"

    # The first start creates the store; the administrator then lets the server's account in.
    echo store >"$state/HKLM.sqlite"
    chmod 0750 "$state"
    dpkg_root --purge tarvexwebconfig || return 1
    expect "purging the window takes it and keeps the command line" "$(gone "$root$program") $(gone "$root$varnelctl_path")" "gone present"
    expect "purging the window keeps the store" "$(cat "$state/HKLM.sqlite")" store
    dpkg_root -r varnelctl || return 1
    expect "remove takes varnelctl" "$(gone "$root$varnelctl_path")" gone
    expect "remove keeps the store" "$(cat "$state/HKLM.sqlite")" store
    dpkg_root -i "$cli_deb" || return 1
    expect "reinstall keeps the machine root's mode" "$(stat -c '%a' "$state")" 750

    # The server's own files are never deleted; the store is.
    mkdir -p "$state/drive_c/VIRE/Tarvex"
    echo server >"$state/drive_c/VIRE/Tarvex/TarvexWebService.exe"
    dpkg_root --purge varnelctl || return 1
    expect "purge deletes the store" "$(gone "$state/HKLM.sqlite")" gone
    expect "purge keeps the server's files" "$(cat "$state/drive_c/VIRE/Tarvex/TarvexWebService.exe")" server

    rm -r "$state/drive_c"
    dpkg_root -i "$cli_deb" && dpkg_root --purge varnelctl || return 1
    expect "purge removes a machine root left empty" "$(gone "$state")" gone
    expect "nothing of the packages is left" "$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print)" ""
    expect "purge takes the package's notes" "$(gone "$root/var/lib/varnelctl")" gone

    # A store that was there before the package was ever installed (another installation's
    # settings and web users) is not the package's: purge keeps it and says so.
    mkdir -m 0700 "$state"
    echo theirs >"$state/HKLM.sqlite"
    dpkg_root -i "$cli_deb" || return 1
    echo theirs-changed >"$state/HKLM.sqlite"
    dpkg_root --purge varnelctl || return 1
    expect "purge keeps a store that was there before the package" "$(cat "$state/HKLM.sqlite" 2>/dev/null)" theirs-changed
    expect_match "purge says in Russian that it kept the store" "$(cat "$work/dpkg.txt")" \
      "varnelctl: хранилище $state/HKLM\.sqlite было здесь до установки пакета и оставлено на месте"
    dpkg_root -i "$cli_deb" && dpkg_root --purge varnelctl || return 1
    expect "a later install and purge keeps it too" "$(cat "$state/HKLM.sqlite" 2>/dev/null)" theirs-changed
    rm -r "$state"
  }
  # The single package of 1.0.0 (its maintainer scripts as shipped, its programs' places), then
  # the upgrade to the two packages: the store and the machine root's mode stay.
  upgrade() {
    local old=$work/single-1.0.0
    mkdir -p "$old/DEBIAN" "$old/usr/bin" "$old/usr/libexec/tarvexwebconfig"
    cp "$here/single-1.0.0/postinst" "$here/single-1.0.0/postrm" "$old/DEBIAN/"
    printf 'Package: tarvexwebconfig\nVersion: 1.0.0\nArchitecture: %s\nMaintainer: %s\nDescription: the single package of 1.0.0\n' \
      "$(dpkg --print-architecture)" "$(field "$gui_deb" Maintainer)" >"$old/DEBIAN/control"
    for file in usr/bin/TarvexWebConfig usr/bin/varnelctl usr/libexec/tarvexwebconfig/NET; do
      printf '#!/bin/sh\n' >"$old/$file"
      chmod 0755 "$old/$file"
    done
    dpkg-deb --root-owner-group -b "$old" "$work/single-1.0.0.deb" >/dev/null || return 1
    dpkg_root -i "$work/single-1.0.0.deb" || return 1
    echo store >"$state/HKLM.sqlite"
    chmod 0750 "$state"
    # As apt runs it: the old package is deconfigured while varnelctl, which breaks it, comes in.
    dpkg_root --auto-deconfigure -i "$cli_deb" "$gui_deb" || return 1
    expect "upgrade keeps the store" "$(cat "$state/HKLM.sqlite")" store
    expect "upgrade keeps the machine root's mode" "$(stat -c '%a' "$state")" 750
    expect "upgrade leaves none of 1.0.0's programs" "$(gone "$root/usr/bin/varnelctl") $(gone "$root/usr/libexec/tarvexwebconfig")" "gone gone"
    expect "upgrade installs both" "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Package} ${Version} ${db:Status-Status}\n' | sort | tr '\n' ';')" \
      "tarvexwebconfig $version installed;varnelctl $version installed;"
    dpkg_root --purge tarvexwebconfig varnelctl || return 1
    expect "purging both after the upgrade deletes the store" "$(gone "$state")" gone
  }
  round_trip || fail "dpkg round trip"
  upgrade || fail "upgrade from the single 1.0.0 package"
  expect "this machine's own machine root untouched" "$(stat -c '%a %U %G' /var/lib/varnel 2>/dev/null || echo none)" "$host_before"
fi

if ((failures)); then
  echo "package checks: $failures failed" >&2
  exit 1
fi
echo "package checks: all passed ($cli_deb $gui_deb)"
