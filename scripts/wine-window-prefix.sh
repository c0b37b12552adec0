# Sourced after scripts/wine-prefix.sh by the scripts that run the window under Wine: gives the
# prefix the fonts the forms name and a Windows machine has (Wine's own Tahoma and MS Sans Serif,
# its Marlett for the caption buttons) and the Windows-metric Liberation faces in place of Arial,
# Times New Roman and Courier New; and, in the environment of the prefix's user (Wine passes no
# QT_* variable of its caller on to the program), the fonts of Qt's offscreen platform and Qt's
# messages on standard error rather than the debugger's output.
#   source scripts/wine-window-prefix.sh   (needs WINEPREFIX and $build)
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf /usr/share/wine/fonts/marlett.ttf \
   /usr/share/wine/fonts/ms_sans_serif.ttf /usr/share/fonts/truetype/liberation/Liberation*-*.ttf "$fonts/"
# The offscreen platform reads the font files of one folder.
offscreen_fonts="$PWD/$build/offscreen-fonts"
mkdir -p "$offscreen_fonts"
cp "$fonts"/*.ttf "$offscreen_fonts/"
wine_reg() { /usr/lib/wine/wine64 reg add "$@" /f </dev/null >/dev/null 2>&1; }
substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
wine_reg "$substitutes" /v Arial /d "Liberation Sans"
wine_reg "$substitutes" /v "Times New Roman" /d "Liberation Serif"
wine_reg "$substitutes" /v "Courier New" /d "Liberation Mono"
wine_reg 'HKCU\Environment' /v QT_QPA_FONTDIR /d "Z:${offscreen_fonts//\//\\}"
wine_reg 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1
unset fonts offscreen_fonts substitutes
