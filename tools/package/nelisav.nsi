; The Windows installer: puts the .scr where the screen saver settings look
; (the 64-bit build into System32 on 64-bit Windows and the 32-bit one into
; SysWOW64 there, the 32-bit build into System32 on 32-bit Windows), offers to
; make it the current screen saver and registers an uninstaller that takes away
; exactly that and puts the former screen saver back.
;
; tools/package.sh runs it: makensis -DVERSION=1.2.3.4 -DSCR32=... -DSCR64=...
;   -DSCR32_KB=n -DSCR64_KB=n -DICON=... -DLICENSE=... -DOUTFILE=... nelisav.nsi
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Neli Screen Saver"
!define PUBLISHER "the nelisav developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\nelisav"
!define DESKTOP_KEY "Control Panel\Desktop"
; What the desktop's screen saver setting names once this one is chosen: the
; system folder as every process sees it (64-bit Windows maps it to the 64-bit build).
!define SAVER_PATH "$SYSDIR\nelisav.scr"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; On 32-bit Windows $PROGRAMFILES64 is the ordinary program folder.
InstallDir "$PROGRAMFILES64\nelisav"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer speaks the user's language where it knows it, English otherwise.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString SaverSection ${LANG_ENGLISH} "${PRODUCT} (the screen saver file)"
LangString SaverSection ${LANG_JAPANESE} "${PRODUCT} 本体"
LangString CurrentSection ${LANG_ENGLISH} "Make it the current screen saver"
LangString CurrentSection ${LANG_JAPANESE} "現在のスクリーンセーバーにする"

!macro UseNativeRegistry
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
!macroend

Function .onInit
  !insertmacro UseNativeRegistry
FunctionEnd

Function un.onInit
  !insertmacro UseNativeRegistry
FunctionEnd

Section "$(SaverSection)" SecSaver
  SectionIn RO
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    SetOutPath "$WINDIR\System32"
    File "/oname=nelisav.scr" "${SCR64}"
    ${EnableX64FSRedirection}
    SetOutPath "$WINDIR\SysWOW64"
    File "/oname=nelisav.scr" "${SCR32}"
    IntOp $0 ${SCR32_KB} + ${SCR64_KB}
  ${Else}
    SetOutPath "$SYSDIR"
    File "/oname=nelisav.scr" "${SCR32}"
    StrCpy $0 ${SCR32_KB}
  ${EndIf}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  IntOp $0 $0 + 64   ; the uninstaller
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "${SAVER_PATH},0"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; The former screen saver is kept beside the uninstaller's entry, so that
; uninstalling puts it back; a second install keeps the first one's record.
Section "$(CurrentSection)" SecCurrent
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} ${Errors}
    StrCpy $2 0   ; no screen saver was set
  ${Else}
    StrCpy $2 1
  ${EndIf}
  ${IfNot} $1 == "${SAVER_PATH}"
    WriteRegDWORD HKLM "${UNINST_KEY}" "ReplacedScreenSaver" 1
    WriteRegDWORD HKLM "${UNINST_KEY}" "HadScreenSaver" $2
    WriteRegStr HKLM "${UNINST_KEY}" "PreviousScreenSaver" $1
    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "${SAVER_PATH}"
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; The former screen saver comes back only while this one is still the current one.
  ReadRegDWORD $0 HKLM "${UNINST_KEY}" "ReplacedScreenSaver"
  ReadRegStr $1 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == 1
  ${AndIf} $1 == "${SAVER_PATH}"
    ReadRegDWORD $2 HKLM "${UNINST_KEY}" "HadScreenSaver"
    ${If} $2 == 1
      ReadRegStr $3 HKLM "${UNINST_KEY}" "PreviousScreenSaver"
      WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $3
    ${Else}
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    ${EndIf}
  ${EndIf}

  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    Delete "$WINDIR\System32\nelisav.scr"
    ${EnableX64FSRedirection}
    Delete "$WINDIR\SysWOW64\nelisav.scr"
  ${Else}
    Delete "$SYSDIR\nelisav.scr"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
