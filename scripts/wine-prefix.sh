# Sourced by the scripts that run Windows programs under Wine: a throw-away prefix PREFIX (the
# first argument) with the Russian locale (ANSI code page 1251, OEM code page 866), its server
# started for the whole run and stopped when the script ends. Needs $build, the Windows build
# folder.
#
# Wine takes the Windows locale, and the host character set of file names, from the locale of
# the environment, which must exist: it is made inside the build folder, the system's own
# locales untouched; the English one is for a second prefix whose ANSI code page is 1252.
export LOCPATH="$PWD/$build/locale"
mkdir -p "$LOCPATH"
[ -e "$LOCPATH/ru_RU.UTF-8/LC_CTYPE" ] || localedef -i ru_RU -f UTF-8 "$LOCPATH/ru_RU.UTF-8"
[ -e "$LOCPATH/en_US.UTF-8/LC_CTYPE" ] || localedef -i en_US -f UTF-8 "$LOCPATH/en_US.UTF-8"
export LC_ALL=ru_RU.UTF-8
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One server for the whole run; the prefix's own services start with it, their output nowhere.
/usr/lib/wine/wineserver -p >/dev/null 2>&1
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null
