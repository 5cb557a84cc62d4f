; The Windows installer: puts the .scr where the screen saver settings look
; (the 64-bit build into System32 on 64-bit Windows and the 32-bit one into
; SysWOW64 there, the 32-bit build into System32 on 32-bit Windows), offers to
; make it the current screen saver and registers an uninstaller that takes away
; exactly that and puts the former screen saver back.
;
; Running copies of the saver it replaces (a full-screen run, previews in the
; settings) are asked to close first and waited for; a file still in use is
; replaced or removed at the next restart, which the installer says (a page
; offering the restart; silent, exit status 3010), and the version is recorded
; only once its files are in place.
;
; tools/package.sh runs it: makensis -DVERSION=1.2.3.4 -DSCR32=... -DSCR64=...
;   -DSCR32_KB=n -DSCR64_KB=n -DICON=... -DLICENSE=... -DOUTFILE=... nelisav.nsi
; (-DTARGET=amd64-unicode makes a 64-bit installer of the same script, which
; runs where only 64-bit programs can.)
!ifdef TARGET
  Target ${TARGET}
!endif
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
!define SAVER_CLASS "WindowsScreenSaverClass"
!define RUNONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
!define RESTART_REQUIRED 3010   ; the exit status of Windows installers that need a restart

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
!insertmacro MUI_UNPAGE_FINISH   ; offers the restart when a file waits for it

; The installer speaks the user's language where it knows it, English otherwise.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

LangString SaverSection ${LANG_ENGLISH} "${PRODUCT} (the screen saver file)"
LangString SaverSection ${LANG_JAPANESE} "${PRODUCT} 本体"
LangString CurrentSection ${LANG_ENGLISH} "Make it the current screen saver"
LangString CurrentSection ${LANG_JAPANESE} "現在のスクリーンセーバーにする"
LangString ReplacedAtRestart ${LANG_ENGLISH} "nelisav.scr is in use: it will be replaced when Windows restarts."
LangString ReplacedAtRestart ${LANG_JAPANESE} "nelisav.scr は使用中のため、Windows の再起動時に置き換えます。"
LangString RemovedAtRestart ${LANG_ENGLISH} "nelisav.scr is in use: it will be removed when Windows restarts."
LangString RemovedAtRestart ${LANG_JAPANESE} "nelisav.scr は使用中のため、Windows の再起動時に削除します。"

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

; A silent run tells its caller that a file waits for the restart.
Function .onInstSuccess
  ${If} ${Silent}
  ${AndIf} ${RebootFlag}
    SetErrorLevel ${RESTART_REQUIRED}
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  ${If} ${Silent}
  ${AndIf} ${RebootFlag}
    SetErrorLevel ${RESTART_REQUIRED}
  ${EndIf}
FunctionEnd

!macro EndRunningSaversFunction un
; The window in $1, when it is one of the saver's: asked to close, its process
; waited for; $6 is 1 when that process ended.
Function ${un}CloseIfOurSaver
  StrCpy $6 0
  System::Call "user32::GetClassNameW(p r1, w .r2, i ${NSIS_MAX_STRLEN}) i"
  ${If} $2 != "${SAVER_CLASS}"
    Return
  ${EndIf}
  System::Call "user32::GetWindowThreadProcessId(p r1, *i .r3) i"
  ; Synchronize with the limited query right (Vista on), else with the full one.
  System::Call "kernel32::OpenProcess(i 0x101000, i 0, i r3) p .r4"
  ${If} $4 = 0
    System::Call "kernel32::OpenProcess(i 0x100410, i 0, i r3) p .r4"
  ${EndIf}
  ${If} $4 = 0
    Return
  ${EndIf}
  StrCpy $2 ""
  System::Call "kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r2, *i ${NSIS_MAX_STRLEN}) i .r5"
  ${If} $5 = 0
    System::Call "psapi::GetModuleFileNameExW(p r4, p 0, w .r2, i ${NSIS_MAX_STRLEN}) i"
  ${EndIf}
  StrCpy $5 0
  ${If} ${RunningX64}
    ${If} $2 == "$WINDIR\System32\nelisav.scr"
    ${OrIf} $2 == "$WINDIR\SysWOW64\nelisav.scr"
      StrCpy $5 1
    ${EndIf}
  ${ElseIf} $2 == "$SYSDIR\nelisav.scr"
    StrCpy $5 1
  ${EndIf}
  ${If} $5 = 1
    DetailPrint "Closing $2"
    System::Call "user32::PostMessageW(p r1, i 0x10, p 0, p 0) i"   ; WM_CLOSE
    System::Call "kernel32::WaitForSingleObject(p r4, i 10000) i .r5"
    ${If} $5 = 0   ; WAIT_OBJECT_0
      StrCpy $6 1
    ${EndIf}
  ${EndIf}
  System::Call "kernel32::CloseHandle(p r4) i"
FunctionEnd

; Every window of the screen savers' class, top-level (a full-screen run) or a
; child anywhere (a preview in the settings), whose process runs one of the
; files this installer puts in place, is asked to close, and its process is
; waited for. Other programs' savers share the class and are left alone. The
; windows are walked in order, each one's children before its next sibling,
; from the top again after a saver ended (its windows went with it); one that
; does not end is passed by, and its file waits for the restart.
Function ${un}EndRunningSavers
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  System::Call "user32::GetDesktopWindow() p .r0"
  System::Call "user32::GetWindow(p r0, i 5) p .r1"   ; GW_CHILD
  ${DoWhile} $1 <> 0
    Call ${un}CloseIfOurSaver
    ${If} $6 = 1
      System::Call "user32::GetWindow(p r0, i 5) p .r1"
      ${Continue}
    ${EndIf}
    System::Call "user32::GetWindow(p r1, i 5) p .r6"
    ${If} $6 <> 0
      StrCpy $1 $6
      ${Continue}
    ${EndIf}
    ; No children: the next sibling of this window or of the nearest ancestor that has one.
    ${Do}
      System::Call "user32::GetWindow(p r1, i 2) p .r6"   ; GW_HWNDNEXT
      ${If} $6 <> 0
        StrCpy $1 $6
        ${Break}
      ${EndIf}
      System::Call "user32::GetAncestor(p r1, i 1) p .r1"   ; GA_PARENT
      ${If} $1 = $0
      ${OrIf} $1 = 0
        StrCpy $1 0
        ${Break}
      ${EndIf}
    ${Loop}
  ${Loop}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro EndRunningSaversFunction ""
!insertmacro EndRunningSaversFunction "un."

; The new file goes in beside the old one, which is then taken away; one still
; in use is replaced at the next restart.
!macro PlaceSaver FOLDER SOURCE
  SetOutPath "${FOLDER}"
  File "/oname=nelisav.scr.new" "${SOURCE}"
  ClearErrors
  Delete "${FOLDER}\nelisav.scr"
  ${If} ${FileExists} "${FOLDER}\nelisav.scr"
    Rename /REBOOTOK "${FOLDER}\nelisav.scr.new" "${FOLDER}\nelisav.scr"
    DetailPrint "$(ReplacedAtRestart)"
  ${Else}
    Rename "${FOLDER}\nelisav.scr.new" "${FOLDER}\nelisav.scr"
  ${EndIf}
!macroend

Section "$(SaverSection)" SecSaver
  SectionIn RO
  Call EndRunningSavers
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro PlaceSaver "$WINDIR\System32" "${SCR64}"
    ${EnableX64FSRedirection}
    !insertmacro PlaceSaver "$WINDIR\SysWOW64" "${SCR32}"
    IntOp $0 ${SCR32_KB} + ${SCR64_KB}
  ${Else}
    !insertmacro PlaceSaver "$SYSDIR" "${SCR32}"
    StrCpy $0 ${SCR32_KB}
  ${EndIf}

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  IntOp $0 $0 + 64   ; the uninstaller
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  ; The version only once its files are in place: after the restart, when they wait for it.
  ${If} ${RebootFlag}
    WriteRegStr HKLM "${RUNONCE_KEY}" "nelisav" \
      '"$SYSDIR\reg.exe" add "HKLM\${UNINST_KEY}" /v DisplayVersion /t REG_SZ /d "${VERSION}" /f'
  ${Else}
    DeleteRegValue HKLM "${RUNONCE_KEY}" "nelisav"
    WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  ${EndIf}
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

  ; A file still in use goes at the next restart; so does a replacement that waited for one.
  Call un.EndRunningSavers
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    Delete /REBOOTOK "$WINDIR\System32\nelisav.scr"
    Delete /REBOOTOK "$WINDIR\System32\nelisav.scr.new"
    ${EnableX64FSRedirection}
    Delete /REBOOTOK "$WINDIR\SysWOW64\nelisav.scr"
    Delete /REBOOTOK "$WINDIR\SysWOW64\nelisav.scr.new"
  ${Else}
    Delete /REBOOTOK "$SYSDIR\nelisav.scr"
    Delete /REBOOTOK "$SYSDIR\nelisav.scr.new"
  ${EndIf}
  ${If} ${RebootFlag}
    DetailPrint "$(RemovedAtRestart)"
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegValue HKLM "${RUNONCE_KEY}" "nelisav"   ; a version record waiting for a restart
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
