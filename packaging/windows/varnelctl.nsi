; The installer of the Varnel configuration programs for Windows, built on Linux with makensis:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder with varnelctl.exe and varnelctl.txt> -DOUTFILE=<setup.exe>
;            [-DWINDOW] varnelctl.nsi
;
; It puts varnelctl.exe and its Russian text into Program Files\Varnel, adds that folder to the
; machine's PATH, registers the program's event source for the Application log (the program's own
; message table inside varnelctl.exe) and the uninstaller in "Programs and Features". With WINDOW,
; the window TarvexWebConfig.exe goes beside it with Qt (STAGE\window, listed by STAGE\window.nsh)
; and its entry in the Start menu of all users, "Varnel - программа конфигурации" (described as
; "Varnel: программа конфигурации", which a file name cannot hold; Windows asks for
; elevation as it starts: its manifest requires it). /S installs and uninstalls without a word, for
; fleets. Uninstalling removes what was installed, the PATH entry, the menu entry and the event
; source; the configuration (HKLM\Software\Kestrine\Varnel) stays as it is.

; A 64-bit installer for the 64-bit program: it sees the 64-bit registry and Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "StrFunc.nsh"
!include "WinMessages.nsh"

${StrStr}
${UnStrRep}

!define PRODUCT "varnelctl"
!define PUBLISHER "Tarvex Varnel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\varnelctl"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\varnelctl"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define PROGRAM_TITLE "Varnel: программа конфигурации"
; A file name holds no colon: the entry's file is named with a dash, its description is the title.
!define MENU_ENTRY "Varnel - программа конфигурации"
!ifdef WINDOW
  !include "${STAGE}/window.nsh"
!endif

Name "varnelctl ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Varnel"
BrandingText "Tarvex Varnel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "Tarvex Varnel: программа конфигурации"
VIAddVersionKey /LANG=1049 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка varnelctl ${VERSION}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${PUBLISHER}"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Var Path
Var PathLength

; The longest text a variable holds, its terminating zero left out.
!define /math PATH_LIMIT ${NSIS_MAX_STRLEN} - 1

; The machine's PATH is read into a variable of NSIS_MAX_STRLEN characters: a longer one would come
; back cut short, and writing it back would lose its end. Such a PATH is left as it is.
!macro ReadMachinePath
  ReadRegStr $Path HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $PathLength $Path
!macroend

Function .onInit
  SetRegView 64
  ; The Start menu of all users.
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "varnelctl"
  SetOutPath "$INSTDIR"
  File "${STAGE}/varnelctl.exe"
  File "${STAGE}/varnelctl.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
!ifdef WINDOW
  !insertmacro InstallWindowFiles
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${MENU_ENTRY}.lnk" "$INSTDIR\TarvexWebConfig.exe" "" "$INSTDIR\TarvexWebConfig.exe" 0 \
                 SW_SHOWNORMAL "" "${PROGRAM_TITLE}"
!endif

  ; The event source: entries show their text through the message table of varnelctl.exe.
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\varnelctl.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7

  ; "Programs and Features".
!ifdef WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PROGRAM_TITLE}"
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "varnelctl — настройка сервера Varnel из командной строки"
!endif
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
!ifdef WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TarvexWebConfig.exe"
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnelctl.exe"
!endif
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The folder on the machine's PATH, once.
  !insertmacro ReadMachinePath
  ; The PATH as read, a separator and the folder must fit.
  StrLen $0 "$INSTDIR"
  IntOp $0 $0 + $PathLength
  IntOp $0 $0 + 1
  ${If} $0 >= ${PATH_LIMIT}
    DetailPrint "Переменная PATH слишком длинная: папка $INSTDIR в нее не добавлена"
  ${Else}
    ${StrStr} $1 ";$Path;" ";$INSTDIR;"
    ${If} $1 == ""
      ${If} $Path == ""
        StrCpy $Path "$INSTDIR"
      ${Else}
        StrCpy $Path "$Path;$INSTDIR"
      ${EndIf}
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$Path"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
!ifdef WINDOW
  Delete "$SMPROGRAMS\${MENU_ENTRY}.lnk"
  !insertmacro UninstallWindowFiles
!endif
  Delete "$INSTDIR\varnelctl.exe"
  Delete "$INSTDIR\varnelctl.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  !insertmacro ReadMachinePath
  ${If} $PathLength < ${PATH_LIMIT}
    ; Every entry equal to the folder goes, with its separator.
    StrCpy $Path ";$Path;"
    ${UnStrRep} $Path $Path ";$INSTDIR;" ";"
    ; The separators added above.
    StrCpy $Path $Path "" 1
    StrCpy $Path $Path -1
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$Path"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd
