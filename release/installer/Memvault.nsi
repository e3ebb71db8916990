; Memvault's setup and its uninstaller. The setup puts the programs into the image folder under
; ProgramFilesDir (x86) (the folder the driver keeps its disk images in, which therefore has to
; exist), the driver into the 64-bit system's drivers folder, creates and starts the kernel
; service, and records the install. The uninstaller moves folders back and removes the disks
; through Memvault.exe first, and changes nothing when that is not complete.
;
; makensis -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DARCH=x86|amd64 -DSTAGE=DIR -DOUTFILE=FILE
;          -DSIGNER=SCRIPT -DUNINSTALLER_COPY=FILE Memvault.nsi
; STAGE holds program/ (what goes into the program folder) and driver/memvault.sys. SIGNER FILE
; [COPY] signs FILE in place (and copies the signed file to COPY).
;
; Exit codes (also with /S):
;   0 done; 1 cancelled by the user; 2 stopped by an error NSIS itself reports
;  10 not a 64-bit Windows; 11 Windows older than 7 SP1; 12 no administrator rights
;  13 Memvault or its loader is running and did not close
;  14 the driver's service could not be created; 15 installed, but the driver did not start
;  20 (uninstall) Memvault is not installed
; The uninstaller's own exit code comes back when it runs in place, as the Programs and Features
; entry starts it: Uninstall.exe [/S] _?=<its folder>.
;  21 (uninstall) moved folders or RAM disks remain: nothing was removed
;  22 (uninstall) Memvault.exe is missing, so moved folders cannot be brought back: nothing was removed
;  23 (uninstall) the driver's service could not be stopped or deleted: the files were kept

!ifndef VERSION | VERSION4 | ARCH | STAGE | OUTFILE | SIGNER | UNINSTALLER_COPY
  !error "VERSION, VERSION4, ARCH, STAGE, OUTFILE, SIGNER and UNINSTALLER_COPY must be defined"
!endif

!if "${ARCH}" == "amd64"
  Target amd64-unicode
!else
  Unicode true
!endif
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Name "Memvault ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Memvault ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
; Every shipped file carries a signature: the setup when makensis has written it, the
; uninstaller when makensis has built it (the setup writes it out at install time).
!finalize '"${SIGNER}" "%1"' = 0
!uninstfinalize '"${SIGNER}" "%1" "${UNINSTALLER_COPY}"' = 0

VIProductVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "Memvault"
VIAddVersionKey /LANG=1033 "CompanyName" "Morvane"
VIAddVersionKey /LANG=1033 "FileDescription" "Memvault setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 Morvane"

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include WinVer.nsh
!include WinMessages.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Memvault"
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\Memvault"
!define DRIVERS "$WINDIR\System32\drivers"
!define DRIVER_IMAGE_PATH "\SystemRoot\System32\drivers\memvault.sys"
!define UTILITY_NAME "Memvault"
; SERVICE_KERNEL_DRIVER, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL
!define SERVICE_TYPE 1
!define SERVICE_START_TYPE 2
!define SERVICE_ERROR 1

Var FinishText
Var DriverWasRunning
Var ExitCode

!define MUI_FINISHPAGE_TITLE "Memvault is installed"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\RAMDisk Manual\index.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the manual"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; Ends the run with an exit code after a message (shown only when not silent).
!macro Refuse CODE TEXT
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel ${CODE}
  Quit
!macroend

; Setup and uninstaller share these: each is defined once with the prefix "un." for the
; uninstaller, which may only call functions of its own.
!macro SharedFunctions UN
  ; The machine checks before anything changes: a 64-bit Windows 7 SP1 or later, administrator
  ; rights. Then the fixed folders: the registry's 64-bit view and the machine-wide Start menu.
  Function ${UN}CheckMachine
    ${IfNot} ${RunningX64}
      !insertmacro Refuse 10 "Memvault needs a 64-bit Windows: its RAM-disk driver is a 64-bit driver, and this Windows is a 32-bit one."
    ${EndIf}
    StrCpy $0 0
    ${If} ${AtLeastWin8}
      StrCpy $0 1
    ${ElseIf} ${IsWin7}
      ${If} ${AtLeastServicePack} 1
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
    ${If} $0 == 0
      !insertmacro Refuse 11 "Memvault needs Windows 7 with Service Pack 1 or a later Windows. Please update Windows first."
    ${EndIf}
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
      !insertmacro Refuse 12 "Memvault needs administrator rights: it installs a driver and a system service. Start this program again with 'Run as administrator'."
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    ; The driver keeps its images in ProgramFilesDir (x86)\Morvane\Valtor RAMDisk; the programs
    ; live there too, so the folder is never chosen by the user.
    ReadRegStr $0 HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion" "ProgramFilesDir (x86)"
    ${If} $0 == ""
      StrCpy $0 "$PROGRAMFILES32"
    ${EndIf}
    StrCpy $INSTDIR "$0\Morvane\Valtor RAMDisk"
  FunctionEnd

  ; Asks a running manager to close (its disks stay), and waits while the loader brings disks
  ; back; a window that stays open ends the run with 13.
  Function ${UN}CloseManager
    StrCpy $1 0
    loop:
      FindWindow $0 "TfrmReviveMain"
      ${If} $0 <> 0
        ${If} $1 < 240
          IntOp $1 $1 + 1
          Sleep 500
          Goto loop
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Memvault is still bringing RAM disks back (Revive.exe). Wait until it is done and press Retry." /SD IDCANCEL IDRETRY again
        !insertmacro Refuse 13 "Revive.exe did not finish; nothing was changed."
      ${EndIf}
      FindWindow $0 "TfrmUiMain"
      ${If} $0 <> 0
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
        ${If} $1 < 40
          IntOp $1 $1 + 1
          Sleep 250
          Goto loop
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Memvault is still open. Close it and press Retry." /SD IDCANCEL IDRETRY again
        !insertmacro Refuse 13 "Memvault is still open; nothing was changed."
      ${EndIf}
      Goto done
    again:
      StrCpy $1 0
      Goto loop
    done:
  FunctionEnd


  ; Calls a function of the installed Hovane.dll: $R0 = name, $R1 = 0 for no argument, 1 for the
  ; utility's name, 6 for the full record. $0 = its result, or "" when it could not be called.
  ; The library is unloaded afterwards so that the uninstaller can delete it.
  Function ${UN}CallHovane
    StrCpy $0 ""
    System::Call 'kernel32::LoadLibraryW(w "$INSTDIR\Hovane.dll") p .r2'
    ${If} $2 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::GetProcAddress(p r2, m R0) p .r3'
    ${If} $3 P<> 0
      ${If} $R1 = 6
        System::Call '::$3(m "${UTILITY_NAME}", m "Memvault", m "RAM disks and the manager Memvault.exe", m "$INSTDIR\Memvault.exe", m "$INSTDIR\Uninstall.exe", m "$INSTDIR") i .r0'
      ${ElseIf} $R1 = 1
        System::Call '::$3(m "${UTILITY_NAME}") i .r0'
      ${Else}
        System::Call '::$3() i .r0'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::FreeLibrary(p r2)'
  FunctionEnd
!macroend
!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; $0 = 1 when the service Memvault is running, else 0.
Function IsDriverRunning
  StrCpy $0 0
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 1) p .r2'
  ${If} $2 P<> 0
    ; SERVICE_QUERY_STATUS
    System::Call 'advapi32::OpenServiceW(p r2, w "Memvault", i 4) p .r3'
    ${If} $3 P<> 0
      System::Call '*(&i28) p .r4'
      System::Call 'advapi32::QueryServiceStatus(p r3, p r4) i .r5'
      ${If} $5 <> 0
        System::Call '*$4(i, i .r5)'
        ; SERVICE_RUNNING
        ${If} $5 = 4
          StrCpy $0 1
        ${EndIf}
      ${EndIf}
      System::Free $4
      System::Call 'advapi32::CloseServiceHandle(p r3)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r2)'
  ${EndIf}
FunctionEnd

Function .onInit
  SetErrorLevel 0
  Call CheckMachine
FunctionEnd

; What an earlier install left: $R5 = the missing parts of an incomplete one ("" when there was
; none, or when it is complete); $R6 = 1 when there was one at all.
Function ReadEarlierInstall
  StrCpy $R5 ""
  StrCpy $R6 0
  StrCpy $R7 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
    IntOp $R7 $R7 + 1
  ${Else}
    StrCpy $R5 "$R5$\r$\n  - the entry in Programs and Features"
  ${EndIf}
  ReadRegDWORD $0 HKLM "${SERVICE_KEY}" "Type"
  ${If} $0 != ""
    IntOp $R7 $R7 + 1
  ${Else}
    StrCpy $R5 "$R5$\r$\n  - the driver's service"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\Memvault.exe"
    IntOp $R7 $R7 + 1
  ${Else}
    StrCpy $R5 "$R5$\r$\n  - the program Memvault.exe"
  ${EndIf}
  ${DisableX64FSRedirection}
  ${If} ${FileExists} "${DRIVERS}\memvault.sys"
    IntOp $R7 $R7 + 1
  ${Else}
    StrCpy $R5 "$R5$\r$\n  - the driver memvault.sys"
  ${EndIf}
  ${EnableX64FSRedirection}
  ${If} $R7 > 0
    StrCpy $R6 1
  ${EndIf}
  ${If} $R7 = 0
  ${OrIf} $R7 = 4
    StrCpy $R5 ""
  ${EndIf}
FunctionEnd

; The driver goes into the 64-bit drivers folder (redirection off: a 32-bit setup would
; otherwise write into SysWOW64). A running driver's file stays in use until Windows restarts:
; it is renamed aside and the new file takes effect at the next start.
Function PlaceDriver
  ${DisableX64FSRedirection}
  SetOutPath "${DRIVERS}"
  File "/oname=memvault.sys.new" "${STAGE}/driver/memvault.sys"
  ${If} $DriverWasRunning = 1
    Delete "${DRIVERS}\memvault.sys.old"
    ClearErrors
    Rename "${DRIVERS}\memvault.sys" "${DRIVERS}\memvault.sys.old"
    ${IfNot} ${Errors}
      Delete /REBOOTOK "${DRIVERS}\memvault.sys.old"
    ${EndIf}
  ${Else}
    Delete "${DRIVERS}\memvault.sys"
  ${EndIf}
  ClearErrors
  Rename "${DRIVERS}\memvault.sys.new" "${DRIVERS}\memvault.sys"
  ${If} ${Errors}
    Rename /REBOOTOK "${DRIVERS}\memvault.sys.new" "${DRIVERS}\memvault.sys"
    DetailPrint "memvault.sys is in use; the new driver replaces it when Windows restarts."
  ${EndIf}
  ${EnableX64FSRedirection}
  SetOutPath "$INSTDIR"
FunctionEnd

; The kernel service through the service control manager, started at once. Auto start: the
; service control manager loads it at the beginning of every boot, before it starts the other
; services, so recorded disks are back before anyone logs on; a system-start driver would run
; before the registry's SOFTWARE hive (ProgramFilesDir (x86), the image folder) can be relied
; on, and a disk whose image cannot be opened is removed together with its record.
Function CreateDriverService
  ; SC_MANAGER_ALL_ACCESS
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0xF003F) p .r6 ?e'
  Pop $7
  ${If} $6 P= 0
    !insertmacro Refuse 14 "The service control manager could not be opened (error $7); the driver's service was not created."
  ${EndIf}
  ; SERVICE_ALL_ACCESS
  System::Call 'advapi32::CreateServiceW(p r6, w "Memvault", w "Memvault RAM disk driver", i 0xF01FF, i ${SERVICE_TYPE}, i ${SERVICE_START_TYPE}, i ${SERVICE_ERROR}, w "${DRIVER_IMAGE_PATH}", p 0, p 0, p 0, p 0, p 0) p .r8 ?e'
  Pop $7
  ${If} $8 P= 0
  ${AndIf} $7 = 1073
    ; ERROR_SERVICE_EXISTS: an upgrade; the service keeps its settings but gets our start type.
    System::Call 'advapi32::OpenServiceW(p r6, w "Memvault", i 0xF01FF) p .r8 ?e'
    Pop $7
    ${If} $8 P<> 0
      System::Call 'advapi32::ChangeServiceConfigW(p r8, i ${SERVICE_TYPE}, i ${SERVICE_START_TYPE}, i ${SERVICE_ERROR}, w "${DRIVER_IMAGE_PATH}", p 0, p 0, p 0, p 0, p 0, p 0) i .r9 ?e'
      Pop $7
      ${If} $9 = 0
        DetailPrint "The driver's service settings could not be updated (error $7)."
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $8 P= 0
    System::Call 'advapi32::CloseServiceHandle(p r6)'
    ${If} $7 = 1072
      !insertmacro Refuse 14 "An earlier removal of Memvault's driver is not finished: Windows removes the service when it restarts. Restart Windows and run this setup again. The programs were copied."
    ${EndIf}
    !insertmacro Refuse 14 "The driver's service could not be created (error $7). The programs were copied; run this setup again."
  ${EndIf}
  DetailPrint "Service Memvault (kernel driver, automatic start)"
  System::Call 'advapi32::StartServiceW(p r8, i 0, p 0) i .r9 ?e'
  Pop $7
  ; ERROR_SERVICE_ALREADY_RUNNING is the upgrade's case.
  ${If} $9 = 0
  ${AndIf} $7 <> 1056
    DetailPrint "The driver did not start (error $7)."
    StrCpy $ExitCode 15
    StrCpy $FinishText "Memvault is installed, but its driver did not start now (error $7). It starts when Windows restarts; if it does not, see 'Installing' in the manual."
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p r8)'
  System::Call 'advapi32::CloseServiceHandle(p r6)'
FunctionEnd

Section "Memvault" SecMain
  SectionIn RO
  StrCpy $ExitCode 0
  StrCpy $FinishText "Memvault is installed. Start it from the Start menu: Memvault."
  Call ReadEarlierInstall
  ${If} $R5 != ""
    MessageBox MB_OK|MB_ICONINFORMATION "An earlier install of Memvault is incomplete; these parts are missing:$R5$\r$\n$\r$\nThis setup puts them back. Recorded RAM disks and their images are kept." /SD IDOK
    DetailPrint "An earlier install was incomplete; missing parts are put back."
  ${EndIf}
  Call CloseManager
  Call IsDriverRunning
  StrCpy $DriverWasRunning $0

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}/program/Memvault.exe"
  File "${STAGE}/program/Revive.exe"
  File "${STAGE}/program/Kromalo.dll"
  File "${STAGE}/program/Hovane.dll"
  File "${STAGE}/program/mvctl.exe"
  SetOutPath "$INSTDIR\resource"
  File /r "${STAGE}/program/resource/*"
  SetOutPath "$INSTDIR\LangFiles"
  File /r "${STAGE}/program/LangFiles/*"
  SetOutPath "$INSTDIR\RAMDisk Manual"
  File /r "${STAGE}/program/RAMDisk Manual/*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  Call PlaceDriver
  ; The driver is never stopped here: unloading it removes every disk and deletes its image.
  Call CreateDriverService
  ${If} $DriverWasRunning = 1
    StrCpy $FinishText "Memvault is updated. Your RAM disks and their images were kept. The new driver takes effect when Windows next starts; until then the driver that is running stays."
    DetailPrint "The running driver was not stopped: the new memvault.sys takes effect when Windows next starts."
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\Memvault"
  CreateShortCut "$SMPROGRAMS\Memvault\Memvault.lnk" "$INSTDIR\Memvault.exe" "" "$INSTDIR\Memvault.exe" 0
  CreateShortCut "$SMPROGRAMS\Memvault\Memvault manual.lnk" "$INSTDIR\RAMDisk Manual\index.html"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Memvault"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Morvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Memvault.exe,0"
  ; Run in place ("_?="), the uninstaller ends with its own exit code; started without it, it
  ; runs from a copy in TEMP and the process started ends at once with 0.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  StrCpy $R0 "RegisterUtlDynamicInfo"
  StrCpy $R1 6
  Call CallHovane
  ${If} $0 != 1
    DetailPrint "Hovane.dll could not record the install ($0)."
  ${EndIf}
  StrCpy $R0 "BroadcastInstallMsg"
  StrCpy $R1 0
  Call CallHovane
  SetErrorLevel $ExitCode
SectionEnd

Function un.onInit
  SetErrorLevel 0
  Call un.CheckMachine
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 == ""
  ${AndIfNot} ${FileExists} "$INSTDIR\Memvault.exe"
    !insertmacro Refuse 20 "Memvault is not installed on this computer (it has been removed already)."
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONEXCLAMATION "Uninstalling Memvault first moves every moved folder back and then removes every RAM disk: the contents of the RAM disks and their image files are deleted. Copy anything you want to keep off the RAM disks first.$\r$\n$\r$\nUninstall Memvault now?" /SD IDYES IDYES +3
    SetErrorLevel 1
    Quit
FunctionEnd

Section "Uninstall"
  Call un.CloseManager
  ${IfNot} ${FileExists} "$INSTDIR\Memvault.exe"
    !insertmacro Refuse 22 "Memvault.exe is missing from $INSTDIR, so moved folders cannot be brought back. Nothing was removed. Install Memvault again, then uninstall it."
  ${EndIf}
  DetailPrint "Moving folders back and removing the RAM disks (Memvault.exe /removeall)"
  ClearErrors
  ExecWait '"$INSTDIR\Memvault.exe" /removeall' $0
  ${If} ${Errors}
    !insertmacro Refuse 22 "Memvault.exe /removeall could not be started. Nothing was removed."
  ${EndIf}
  ${If} $0 <> 0
    ; 1: a moved folder was not released (also one moved onto a recorded disk that is not up);
    ; 2: a disk still holds moved folders (or its letter cannot be asked); 4: a disk could
    ; not be removed.
    !insertmacro Refuse 21 "Not everything could be moved back or removed (Memvault.exe /removeall reported $0), so the uninstall stopped here and nothing else was changed.$\r$\n$\r$\nClose the programs that use moved folders or files on the RAM disks, and release any folder other users moved (each user's own moves are released for that user), then uninstall again."
  ${EndIf}

  ; Stop and delete the service: SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i 0xF003F) p .r6 ?e'
  Pop $7
  ${If} $6 P= 0
    !insertmacro Refuse 23 "The service control manager could not be opened (error $7). The folders were moved back and the disks removed; the programs were kept."
  ${EndIf}
  System::Call 'advapi32::OpenServiceW(p r6, w "Memvault", i 0x10024) p .r8 ?e'
  Pop $7
  ${If} $8 P<> 0
    System::Call '*(&i28) p .r4'
    System::Call 'advapi32::ControlService(p r8, i 1, p r4) i .r9'
    StrCpy $1 0
    ${Do}
      System::Call 'advapi32::QueryServiceStatus(p r8, p r4) i .r9'
      System::Call '*$4(i, i .r5)'
      ${If} $9 = 0
      ${OrIf} $5 = 1
        ${Break}
      ${EndIf}
      IntOp $1 $1 + 1
      ${If} $1 > 120
        ${Break}
      ${EndIf}
      Sleep 250
    ${Loop}
    System::Free $4
    ${If} $5 <> 1
      System::Call 'advapi32::CloseServiceHandle(p r8)'
      System::Call 'advapi32::CloseServiceHandle(p r6)'
      !insertmacro Refuse 23 "The driver's service did not stop (state $5). The folders were moved back and the disks removed; the programs were kept. Restart Windows and uninstall again."
    ${EndIf}
    System::Call 'advapi32::DeleteService(p r8) i .r9 ?e'
    Pop $7
    System::Call 'advapi32::CloseServiceHandle(p r8)'
    ; ERROR_SERVICE_MARKED_FOR_DELETE: deleted already, gone at the next restart.
    ${If} $9 = 0
    ${AndIf} $7 <> 1072
      System::Call 'advapi32::CloseServiceHandle(p r6)'
      !insertmacro Refuse 23 "The driver's service could not be deleted (error $7). The programs were kept."
    ${EndIf}
    DetailPrint "Service Memvault stopped and deleted"
  ${ElseIf} $7 <> 1060
    System::Call 'advapi32::CloseServiceHandle(p r6)'
    !insertmacro Refuse 23 "The driver's service could not be opened (error $7). The programs were kept."
  ${EndIf}
  System::Call 'advapi32::CloseServiceHandle(p r6)'

  ${DisableX64FSRedirection}
  Delete /REBOOTOK "${DRIVERS}\memvault.sys"
  Delete /REBOOTOK "${DRIVERS}\memvault.sys.old"
  Delete "${DRIVERS}\memvault.sys.new"
  ${EnableX64FSRedirection}

  StrCpy $R0 "DeleteUtlInfo"
  StrCpy $R1 1
  Call un.CallHovane
  StrCpy $R0 "BroadcastUninstallMsg"
  StrCpy $R1 0
  Call un.CallHovane

  Delete "$SMPROGRAMS\Memvault\Memvault.lnk"
  Delete "$SMPROGRAMS\Memvault\Memvault manual.lnk"
  RMDir "$SMPROGRAMS\Memvault"
  Delete /REBOOTOK "$INSTDIR\Memvault.exe"
  Delete /REBOOTOK "$INSTDIR\Revive.exe"
  Delete /REBOOTOK "$INSTDIR\Kromalo.dll"
  Delete /REBOOTOK "$INSTDIR\Hovane.dll"
  Delete /REBOOTOK "$INSTDIR\mvctl.exe"
  RMDir /r /REBOOTOK "$INSTDIR\resource"
  RMDir /r /REBOOTOK "$INSTDIR\LangFiles"
  RMDir /r /REBOOTOK "$INSTDIR\RAMDisk Manual"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Out of the folder: a process's current folder cannot be removed, and a program started
  ; from here inherits it.
  SetOutPath "$TEMP"
  ${GetParent} "$INSTDIR" $R8
  StrCpy $R9 0
  ${If} $EXEDIR == $INSTDIR
    ; Running in place: a running program's file cannot be deleted, but it can be renamed out
    ; of the folder, which can then go; the renamed file goes at the next restart.
    GetTempFileName $0
    Delete $0
    ClearErrors
    Rename "$INSTDIR\Uninstall.exe" "$0"
    ${If} ${Errors}
      StrCpy $R9 1
    ${Else}
      Delete /REBOOTOK "$0"
    ${EndIf}
  ${Else}
    Delete "$INSTDIR\Uninstall.exe"
  ${EndIf}
  ; The image folder goes only when no image is left in it.
  RMDir "$INSTDIR"
  RMDir "$R8"
  ${If} $R9 = 1
    ; The file could not be renamed away: a command interpreter deletes it, and the folders
    ; when empty, once this program has ended. Not at the next restart, which would take the
    ; file of an install made before it.
    ExpandEnvStrings $1 "%COMSPEC%"
    ExecShell "" "$1" '/c ping -n 3 127.0.0.1 >nul & del /f /q "$INSTDIR\Uninstall.exe" & rmdir "$INSTDIR" & rmdir "$R8"' SW_HIDE
  ${EndIf}
SectionEnd
