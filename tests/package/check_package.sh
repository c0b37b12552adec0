#!/usr/bin/env bash
# Builds the Debian package and checks it as an administrator's machine meets it: its control
# fields, every file in its place with its mode, lintian, the programs run from the unpacked
# package (and varnelctl's help against its man page), the desktop entry and the polkit action, and (as root) an install, remove and purge
# round trip with dpkg on a throw-away root that leaves this machine's own system alone.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=tests/package

deb=$(scripts/package.sh | tail -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
program=/usr/bin/TarvexWebConfig
net=/usr/libexec/tarvexwebconfig/NET

# --- Control fields -------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" "$(field Package)" tarvexwebconfig
expect "Version" "$(field Version)" "$version"
expect "Architecture" "$(field Architecture)" "$(dpkg --print-architecture)"
expect "Section" "$(field Section)" admin
expect "Priority" "$(field Priority)" optional
expect_match "Maintainer" "$(field Maintainer)" '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$'
description=$(field Description)
expect_match "Description's synopsis" "$(head -n 1 <<<"$description")" '^[a-z].{10,78}[^.]$'
expect_match "Description's long text" "$(sed -n 2p <<<"$description")" '^ [A-Z].{20,}'
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed -E 's/\(.*//')
for package in pkexec qt6-translations-l10n libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libstdc++6; do
  if grep -qx "$package" <<<"$depends"; then pass "Depends on $package"; else fail "Depends lacks $package"; fi
done
control_modes=$(dpkg-deb -I "$deb" | awk '$4 == "lines" { print ($5 == "*" ? "x" $6 : "-" $5) }' | sort | tr '\n' ' ')
expect "maintainer scripts executable, nothing else" "$control_modes" "-control -md5sums xpostinst xpostrm "

# --- Files ------------------------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $2, $6 }' <<<"$listing" | sort)
# varnelctl is in the package whenever the tree builds it.
with_varnelctl=$([ -f src/cli/CMakeLists.txt ] && echo yes || echo no)
lists=("$here/files.txt")
[ "$with_varnelctl" = no ] || lists+=("$here/files-varnelctl.txt")
wanted=$(cat "${lists[@]}" | grep -v '^#' | sort)
if [ "$files" = "$wanted" ]; then
  pass "file list with modes and owners"
else
  fail "file list differs from ${lists[*]} (< package, > wanted):"
  diff <(echo "$files") <(echo "$wanted") >&2 || true
fi
odd_dirs=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print $1, $2, $6 }' <<<"$listing")
expect "folders drwxr-xr-x root/root" "$odd_dirs" ""

# --- lintian: no error, and no warning beyond the package's own overrides -----------------------
if lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1; then
  pass "lintian"
else
  fail "lintian:"
  cat "$work/lintian.txt" >&2
fi
grep -v 'root privileges' "$work/lintian.txt" || true

# --- The unpacked package ---------------------------------------------------------------------
tree=$work/tree
dpkg-deb -x "$deb" "$tree"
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
if [ "$with_varnelctl" = yes ]; then
  varnelctl=$tree/usr/bin/varnelctl
  help_walk() {
    local help sub
    help=$(bare "$varnelctl" "$@" --help) || { fail "varnelctl $* --help"; return 0; }
    grep -oE -- '--[a-z][a-z-]*' <<<"$help" >>"$work/varnelctl-options"
    for sub in $(sed -n '/^Команды:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF { print $1 }'); do
      echo "${*:+$* }$sub" >>"$work/varnelctl-commands"
      help_walk "$@" "$sub"
    done
  }
  : >"$work/varnelctl-commands"
  : >"$work/varnelctl-options"
  help_walk
  expect_match "varnelctl --help lists its commands" "$(cat "$work/varnelctl-commands")" '^user add$'
  man_text=$(gzip -dc "$tree/usr/share/man/man1/varnelctl.1.gz" | MANWIDTH=250 man -l -)
  missing=$(
    while read -r command; do
      grep -qE "^ +$command( |$)" <<<"$man_text" || echo "$command"
    done <"$work/varnelctl-commands"
    sort -u "$work/varnelctl-options" | while read -r option; do
      grep -qF -- "$option" <<<"$man_text" || echo "$option"
    done
  )
  expect "varnelctl's man page names every command and option of its help" "$missing" ""
fi

changelog_version=$(gzip -dc "$tree/usr/share/doc/tarvexwebconfig/changelog.gz" |
  dpkg-parsechangelog -l - -S Version 2>/dev/null || true)
expect "changelog's latest entry" "$changelog_version" "$version"
pages=(TarvexWebConfig NET)
[ "$with_varnelctl" = no ] || pages+=(varnelctl)
for page in "${pages[@]}"; do
  man_head=$(gzip -dc "$tree/usr/share/man/man1/$page.1.gz" | grep -m1 '^\.TH')
  expect_match "man page $page" "$man_head" "^\.TH [A-Z]+ 1 .*\"TarvexWebConfig $version\""
done

desktop=$tree/usr/share/applications/tarvexwebconfig.desktop
if desktop-file-validate "$desktop" >"$work/desktop.txt" 2>&1; then pass "desktop-file-validate"; else
  fail "desktop-file-validate:"
  cat "$work/desktop.txt" >&2
fi
expect "desktop entry starts the program through pkexec" "$(sed -n 's/^Exec=//p' "$desktop")" "pkexec $program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] &&
   xmllint --noout "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg"; then
  pass "desktop entry's icon is in the package, well-formed"
else
  fail "desktop entry's icon $icon is missing or not well-formed"
fi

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
  round_trip() {
    dpkg_root -i "$deb" || return 1
    [ -d "$state" ] || { echo "install did not create the machine root under the throw-away root" >&2; return 1; }
    expect "installed program" "$(stat -c '%a' "$root$program")" 755
    expect "machine root created for root alone" "$(stat -c '%a %U %G' "$state")" "700 root root"

    # The first start creates the store; the administrator then lets the server's account in.
    echo store >"$state/HKLM.sqlite"
    chmod 0750 "$state"
    dpkg_root -r tarvexwebconfig || return 1
    expect "remove takes the program" "$(test -e "$root$program" && echo present || echo gone)" gone
    expect "remove keeps the store" "$(cat "$state/HKLM.sqlite")" store
    dpkg_root -i "$deb" || return 1
    expect "reinstall keeps the machine root's mode" "$(stat -c '%a' "$state")" 750

    # The server's own files are never deleted; the store is.
    mkdir -p "$state/drive_c/VIRE/Tarvex"
    echo server >"$state/drive_c/VIRE/Tarvex/TarvexWebService.exe"
    dpkg_root --purge tarvexwebconfig || return 1
    expect "purge deletes the store" "$(test -e "$state/HKLM.sqlite" && echo present || echo gone)" gone
    expect "purge keeps the server's files" "$(cat "$state/drive_c/VIRE/Tarvex/TarvexWebService.exe")" server

    rm -r "$state/drive_c"
    dpkg_root -i "$deb" && dpkg_root --purge tarvexwebconfig || return 1
    expect "purge removes a machine root left empty" "$(test -e "$state" && echo present || echo gone)" gone
    expect "nothing of the package is left" "$(find "$root" -path "$root/var/lib/dpkg" -prune -o -type f -print)" ""
  }
  round_trip || fail "dpkg round trip"
  expect "this machine's own machine root untouched" "$(stat -c '%a %U %G' /var/lib/varnel 2>/dev/null || echo none)" "$host_before"
fi

if ((failures)); then
  echo "package checks: $failures failed" >&2
  exit 1
fi
echo "package checks: all passed ($deb)"
