; Halvorine's installer for 64-bit Windows: a per-user install into
; %LOCALAPPDATA%\Programs\Halvorine that needs no administrator, with a Start-menu shortcut, an
; entry under installed apps and an uninstaller. Run with /S it asks nothing (/D=<folder> picks
; another folder); see the exit codes below.
;
; The build (packaging/windows/CMakeLists.txt) hands makensis what it knows as defines:
;   NAME VERSION APP_ID PUBLISHER   the program's identity, as the top-level CMakeLists.txt sets it
;   PROGRAM ICON WIZARD_BITMAP      halvorine.exe, its icon group, the wizard's side picture
;   OUTFILE                         the installer to write
;   LOADER        (optional) the WebView2 loader a distributor ships beside the program
;   BOOTSTRAPPER  (optional) Microsoft's WebView2 Evergreen bootstrapper, run when the runtime is
;                 missing

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; Installed files get the time they were installed: the build's own times would make the
; installer differ from one build to the next.
SetDateSave off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SHORTCUT "$SMPROGRAMS\${NAME}.lnk"
!define EXE "halvorine.exe"
!define UNINSTALLER "uninstall.exe"

; The Evergreen WebView2 Runtime's client id with Edge Update, and the page that offers it.
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

; Exit codes besides NSIS's own (0 installed, 1 cancelled by the user, 2 failed). Nothing was
; changed when a silent install ends with one of them.
!define EXIT_RUNTIME_MISSING 3   ; the WebView2 Runtime is missing and could not be installed
!define EXIT_PROGRAM_RUNNING 4   ; the installed version is running

Name "${NAME}"
Caption "${NAME} ${VERSION} Setup"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${NAME}"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"

Var Previous          ; the folder of an installed version, or ""
Var RuntimeWanted     ; 1 when the runtime is missing and the bundled bootstrapper is to run

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFolderOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${NAME}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Pushes the installed WebView2 Runtime's version, or "" when there is none. The documented
; test: the value pv of the runtime's Edge Update client, read through the 32-bit registry view,
; machine-wide and then per-user; missing, empty or 0.0.0.0 (what an uninstall leaves) means it
; is not installed.
Function RuntimeVersion
  Push $0
  SetRegView 32
  ReadRegStr $0 HKLM "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  SetRegView Default
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
  Exch $0
FunctionEnd

; Tells the user in words that the runtime is missing and offers its download page. The program
; is installed all the same: it starts once the runtime is there.
Function OfferRuntimePage
  Exch $0 ; what happened, a sentence
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "$0$\r$\n$\r$\n${NAME} needs the Microsoft Edge WebView2 Runtime to show its window. Open the page where Microsoft offers it now?$\r$\n$\r$\n${NAME} is installed either way and starts once the runtime is installed." /SD IDNO IDNO done
  ExecShell "open" "${WEBVIEW2_PAGE}"
  done:
  Pop $0
FunctionEnd

; An upgrade cannot replace a program that runs, and its uninstaller would leave it half
; removed: wait for the user to close it. Windows refuses to open a running program's file for
; writing.
Function WaitUntilNotRunning
  ${If} ${FileExists} "$Previous\${EXE}"
    retry:
    ClearErrors
    FileOpen $0 "$Previous\${EXE}" a
    ${If} ${Errors}
      ${If} ${Silent}
        SetErrorLevel ${EXIT_PROGRAM_RUNNING}
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is running. Close it, then choose Retry." IDRETRY retry
      SetErrorLevel 1
      Quit
    ${EndIf}
    FileClose $0
  ${EndIf}
FunctionEnd

Function .onInit
  SetShellVarContext current
  StrCpy $RuntimeWanted 0
  ReadRegStr $Previous HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $Previous != ""
    Call WaitUntilNotRunning
  ${EndIf}

  Call RuntimeVersion
  Pop $0
  ${If} $0 == ""
!ifdef BOOTSTRAPPER
    StrCpy $RuntimeWanted 1
!else
    ${If} ${Silent}
      SetErrorLevel ${EXIT_RUNTIME_MISSING}
      Quit
    ${EndIf}
    Push "The Microsoft Edge WebView2 Runtime is not installed on this computer."
    Call OfferRuntimePage
!endif
  ${EndIf}
FunctionEnd

Function SkipFolderOnUpgrade
  ${If} $Previous != ""
    Abort
  ${EndIf}
FunctionEnd

!ifdef BOOTSTRAPPER
; Microsoft's bootstrapper downloads and installs the runtime (per user when not elevated).
Section "-WebView2 Runtime"
  ${If} $RuntimeWanted == 1
    DetailPrint "Installing the Microsoft Edge WebView2 Runtime..."
    InitPluginsDir
    File "/oname=$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" "${BOOTSTRAPPER}"
    ClearErrors
    ExecWait '"$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe" /silent /install' $1
    ${If} ${Errors}
      StrCpy $1 "not started"
    ${EndIf}
    Delete "$PLUGINSDIR\MicrosoftEdgeWebview2Setup.exe"
    Call RuntimeVersion
    Pop $0
    ${If} $0 == ""
      ${If} ${Silent}
        SetErrorLevel ${EXIT_RUNTIME_MISSING}
        Quit
      ${EndIf}
      DetailPrint "The WebView2 Runtime could not be installed (bootstrapper: $1)."
      Push "The Microsoft Edge WebView2 Runtime could not be installed (its installer ended with $1)."
      Call OfferRuntimePage
    ${Else}
      DetailPrint "WebView2 Runtime $0 installed."
    ${EndIf}
  ${EndIf}
SectionEnd
!endif

; Gives the shortcut the program's Application User Model ID, the one the program sets for its
; process, so that the Start-menu entry and the running program's taskbar button are one
; program. The shortcut works without it, so a failure only shows in the details.
Function SetShortcutAppId
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; IShellLinkW from CLSID_ShellLink, loaded from the shortcut through IPersistFile.
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r0'
  ${If} $0 <> 0
    Goto report
  ${EndIf}
  System::Call '$1->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r2) i .r0'
  ${If} $0 = 0
    System::Call '$2->5(w "${SHORTCUT}", i 2) i .r0' ; Load, STGM_READWRITE
    ${If} $0 = 0
      System::Call '$1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r3) i .r0' ; IPropertyStore
      ${If} $0 = 0
        ; PKEY_AppUserModel_ID, and a PROPVARIANT of type VT_LPWSTR holding the id.
        System::Call '*(&g16 "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
        System::Call '*(&w${NSIS_MAX_STRLEN} "${APP_ID}") p .r5'
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r5) p .r6'
        System::Call '$3->6(p r4, p r6) i .r0' ; SetValue
        ${If} $0 = 0
          System::Call '$3->7() i .r0' ; Commit
        ${EndIf}
        System::Free $6
        System::Free $5
        System::Free $4
        System::Call '$3->2()'
        ${If} $0 = 0
          System::Call '$2->6(w "${SHORTCUT}", i 1) i .r0' ; Save
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
  report:
  ${If} $0 <> 0
    IntFmt $0 "0x%08X" $0
    DetailPrint "The shortcut has no application id (HRESULT $0)."
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "-${NAME}"
  ; An upgrade: the installed version's own uninstaller removes what that version installed
  ; (run in place, so that it has finished when it returns), then this version goes in. The web
  ; view's data is not part of the install and stays.
  ${If} $Previous != ""
  ${AndIf} ${FileExists} "$Previous\${UNINSTALLER}"
    DetailPrint "Removing the installed version from $Previous..."
    ExecWait '"$Previous\${UNINSTALLER}" /S _?=$Previous'
    Delete "$Previous\${UNINSTALLER}"
    RMDir "$Previous"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
!ifdef LOADER
  File "/oname=WebView2Loader.dll" "${LOADER}"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  Call SetShortcutAppId

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; Removes what the installer put in place, by name: a file of the user's in the folder keeps the
; folder. The web view's data (%LOCALAPPDATA%\${APP_ID}) stays, as the user's.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${EXE}"
!ifdef LOADER
  Delete "$INSTDIR\WebView2Loader.dll"
!endif
  ; Started from the folder, the uninstaller hands its work to a copy of itself elsewhere and
  ; ends, maybe not at once: its file can be removed once it has. (Run in place, as an upgrade
  ; runs it, it leaves its file to the installer.)
  ${If} $EXEDIR != $INSTDIR
    ${For} $0 1 50
      ClearErrors
      Delete "$INSTDIR\${UNINSTALLER}"
      ${IfNot} ${Errors}
        ${Break}
      ${EndIf}
      Sleep 100
    ${Next}
  ${EndIf}
  RMDir "$INSTDIR"
  ; The user's programs folder, which the install made when it was the first there.
  RMDir "$LOCALAPPDATA\Programs"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
