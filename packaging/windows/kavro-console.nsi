; The Windows installer of the console, made with makensis on Linux.
;
; Installs for the user who runs it (no administrator rights): the console and
; its 64-bit KAVRO2K.DLL side by side, the 32-bit library and the import
; libraries for other programs in a folder of their own, the header and the
; protocol for integrators, and a Start menu shortcut whose working folder is
; Documents\Kavro, where the console keeps "sistema.ini". The uninstaller
; removes what was installed and leaves that folder with the user's settings.
;
; Defined by the build (makensis -D...): VERSION, OUTFILE, SOURCE (a folder laid
; out as installed: kavro-console.exe, KAVRO2K.DLL, lib32\..., lib64\...,
; include\kavro2k.h, doc\PROTOCOL.md, doc\kavro2k.lua, doc\LICENSE.txt).

; A 64-bit installer for a 64-bit program (and one that Wine's 64-bit loader runs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP "Kavro Console"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KavroConsole"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kavro Console"
InstallDirRegKey HKCU "Software\Kavro\Console" "InstallDir"
ShowInstDetails show

!include "MUI2.nsh"
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\doc\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP} ${VERSION} (64-bit) setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Kavro console developers"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${SOURCE}\kavro-console.exe"
  File "${SOURCE}\KAVRO2K.DLL"
  SetOutPath "$INSTDIR\lib64"
  File "${SOURCE}\lib64\libKAVRO2K.dll.a"
  SetOutPath "$INSTDIR\lib32"
  File "${SOURCE}\lib32\KAVRO2K.DLL"
  File "${SOURCE}\lib32\libKAVRO2K.dll.a"
  SetOutPath "$INSTDIR\include"
  File "${SOURCE}\include\kavro2k.h"
  SetOutPath "$INSTDIR\doc"
  File "${SOURCE}\doc\PROTOCOL.md"
  File "${SOURCE}\doc\kavro2k.lua"
  File "${SOURCE}\doc\LICENSE.txt"

  ; The console's working folder: "sistema.ini" is written there.
  CreateDirectory "$DOCUMENTS\Kavro"
  SetOutPath "$DOCUMENTS\Kavro"
  CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\kavro-console.exe" "" \
    "$INSTDIR\kavro-console.exe" 0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\Kavro\Console" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kavro console developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kavro-console.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Exactly what was installed, by name: never a folder's whole contents, so
; nothing of the user's goes with it.
Section "Uninstall"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\kavro-console.exe"
  Delete "$INSTDIR\KAVRO2K.DLL"
  Delete "$INSTDIR\lib64\libKAVRO2K.dll.a"
  Delete "$INSTDIR\lib32\KAVRO2K.DLL"
  Delete "$INSTDIR\lib32\libKAVRO2K.dll.a"
  Delete "$INSTDIR\include\kavro2k.h"
  Delete "$INSTDIR\doc\PROTOCOL.md"
  Delete "$INSTDIR\doc\kavro2k.lua"
  Delete "$INSTDIR\doc\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\lib64"
  RMDir "$INSTDIR\lib32"
  RMDir "$INSTDIR\include"
  RMDir "$INSTDIR\doc"
  RMDir "$INSTDIR"
  ; Made by the install when it was missing; goes only when empty.
  RMDir "$LOCALAPPDATA\Programs"
  ; Goes only when empty: a working folder with "sistema.ini" in it stays.
  RMDir "$DOCUMENTS\Kavro"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Kavro\Console"
  DeleteRegKey /ifempty HKCU "Software\Kavro"
SectionEnd
