; The Windows installer of the Excel add-ins, built by makensis from
; scripts/windows_installer.sh, which defines:
;   VERSION  the project's version (8.0.0)
;   STAGE    a folder holding belvane.xll, belvane64.xll, README.txt and,
;            when the project has one, LICENSE.txt
;   OUTFILE  the installer to write
;   SIZE_KB  the size of the installed files, for the list of programs
;
; It installs for the current user alone, without administrator rights, and
; adds the add-in that matches each installed Excel's bitness to that
; Excel's list of add-ins to open at start: the first free value of OPEN,
; OPEN1, OPEN2, ... under
;   HKCU\Software\Microsoft\Office\<version>\Excel\Options
; whose data is /R "<folder>\belvane64.xll" (or belvane.xll), as Excel
; writes it. Values of other add-ins are never written. An OPEN value is
; known as this add-in's by its data (the path of one of the two add-ins in
; the installation folder), not by its name, since Excel renumbers the list
; when it saves it; re-installing replaces that value instead of adding a
; second one, and uninstalling deletes it and nothing else of the list.

!ifndef VERSION | STAGE | OUTFILE | SIZE_KB
  !error "define VERSION, STAGE, OUTFILE and SIZE_KB (scripts/windows_installer.sh does)"
!endif

Unicode true
!include LogicLib.nsh
!include x64.nsh

!define PRODUCT "BELVANE"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BELVANE"
!define OFFICE_KEY "Software\Microsoft\Office"

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION}: Excel add-in"
OutFile "${OUTFILE}"
RequestExecutionLevel user
; Below the user's own programs folder, where a user may write without
; administrator rights; a re-install goes where the last one went.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Excel add-in installer"
VIAddVersionKey "LegalCopyright" ""

!ifdef LICENSE
  LicenseData "${STAGE}\LICENSE.txt"
  Page license
!endif
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The Excel versions whose list the installer writes to, when installed:
; 11.0 (2003), 12.0 (2007), 14.0 (2010), 15.0 (2013) and 16.0 (2016 and
; every later one, including the subscription's). There was no 13.0.
!define EXCEL_VERSIONS "11.0 12.0 14.0 15.0 16.0"

Var Version       ; the Office version worked on, e.g. 16.0
Var OptionsKey    ; its Excel\Options key under HKCU
Var Dir           ; the installation folder whose add-ins are looked for
Var Found         ; the name of the OPEN value found, or ""
Var Index
Var ValueName
Var ValueData
Var Prefix
Var Candidate     ; the name of the next free OPEN value
Var Number
Var Taken
Var Bits          ; 32 or 64
Var BitsFrom      ; where the bitness was read
Var Platform
Var Installed
Var Count         ; Excel versions registered with
Var PreviousDir   ; the last installation's folder, "" when none
Var Scratch

; -- Shared by the installer and the uninstaller --------------------------

; Reads the path out of an OPEN value's data: drops the switch /R and the
; quotes around the path. In: the data on the stack. Out: the path on it.
!macro DEFINE_OPEN_PATH un
Function ${un}OpenPath
  Exch $0
  Push $1
  StrCpy $1 $0 3
  ${If} $1 == "/R "
    StrCpy $0 $0 "" 3
  ${EndIf}
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 "" 1
    StrCpy $1 $0 1 -1
    ${If} $1 == '"'
      StrCpy $0 $0 -1
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend

; $Found: the name of the first OPEN value under $OptionsKey that opens one
; of the two add-ins in $Dir, or "". Paths compare without regard to case,
; as Windows names files.
!macro DEFINE_FIND_OWN_VALUE un
Function ${un}FindOwnValue
  StrCpy $Found ""
  StrCpy $Index 0
  ${Do}
    ClearErrors
    EnumRegValue $ValueName HKCU $OptionsKey $Index
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    IntOp $Index $Index + 1
    StrCpy $Prefix $ValueName 4
    ${If} $Prefix == "OPEN"
      ClearErrors
      ReadRegStr $ValueData HKCU $OptionsKey $ValueName
      ${IfNot} ${Errors}
        Push $ValueData
        Call ${un}OpenPath
        Pop $ValueData
        ${If} $ValueData == "$Dir\belvane.xll"
        ${OrIf} $ValueData == "$Dir\belvane64.xll"
          StrCpy $Found $ValueName
          ${Break}
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend

; Deletes every OPEN value under $OptionsKey that opens an add-in of $Dir,
; and the entries Excel keeps for them in its Add-in Manager list (where it
; moves an add-in the user unticks), and nothing else.
!macro DEFINE_REMOVE_OWN_VALUES un
Function ${un}RemoveOwnValues
  ${Do}
    Call ${un}FindOwnValue
    ${If} $Found == ""
      ${Break}
    ${EndIf}
    DeleteRegValue HKCU $OptionsKey $Found
    DetailPrint "removed $OptionsKey\$Found"
  ${Loop}
  StrCpy $Scratch $OptionsKey -8  ; the Excel key: "\Options" dropped
  DeleteRegValue HKCU "$Scratch\Add-in Manager" "$Dir\belvane.xll"
  DeleteRegValue HKCU "$Scratch\Add-in Manager" "$Dir\belvane64.xll"
FunctionEnd
!macroend

!insertmacro DEFINE_OPEN_PATH ""
!insertmacro DEFINE_OPEN_PATH "un."
!insertmacro DEFINE_FIND_OWN_VALUE ""
!insertmacro DEFINE_FIND_OWN_VALUE "un."
!insertmacro DEFINE_REMOVE_OWN_VALUES ""
!insertmacro DEFINE_REMOVE_OWN_VALUES "un."

; -- The installer ---------------------------------------------------------

; $Candidate: OPEN, or OPEN<n> for the smallest n >= 1, whichever is the
; first name no value under $OptionsKey has, whatever its type.
Function NextFreeName
  StrCpy $Candidate "OPEN"
  StrCpy $Number 0
  ${Do}
    StrCpy $Taken 0
    StrCpy $Index 0
    ${Do}
      ClearErrors
      EnumRegValue $ValueName HKCU $OptionsKey $Index
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      IntOp $Index $Index + 1
      ${If} $ValueName == $Candidate
        StrCpy $Taken 1
        ${Break}
      ${EndIf}
    ${Loop}
    ${If} $Taken == 0
      ${Break}
    ${EndIf}
    IntOp $Number $Number + 1
    StrCpy $Candidate "OPEN$Number"
  ${Loop}
FunctionEnd

; $Installed: 1 when Excel $Version has run for this user (its key under
; HKCU exists) or is installed on the machine (its InstallRoot, in either
; registry view, or for 16.0 the subscription installer's configuration).
Function ExcelInstalled
  StrCpy $Installed 0
  ClearErrors
  EnumRegKey $Scratch HKCU "${OFFICE_KEY}\$Version\Excel" 0
  ${IfNot} ${Errors}
    StrCpy $Installed 1
    Return
  ${EndIf}
  ClearErrors
  EnumRegKey $Scratch HKLM "${OFFICE_KEY}\$Version\Excel\InstallRoot" 0
  ${IfNot} ${Errors}
    StrCpy $Installed 1
    Return
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 32
    ClearErrors
    EnumRegKey $Scratch HKLM "${OFFICE_KEY}\$Version\Excel\InstallRoot" 0
    SetRegView 64
    ${IfNot} ${Errors}
      StrCpy $Installed 1
      Return
    ${EndIf}
  ${EndIf}
  ${If} $Version == "16.0"
    ClearErrors
    EnumRegKey $Scratch HKLM "${OFFICE_KEY}\ClickToRun\Configuration" 0
    ${IfNot} ${Errors}
      StrCpy $Installed 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; $Bits: the bitness of Excel $Version, where Office records it: the
; subscription installer's Platform (x86 or x64), else the Bitness value
; Office writes under its Outlook key, in the 64-bit registry view and then
; the 32-bit one (where a 32-bit Office on 64-bit Windows writes it). 64
; when nothing says; 32 on 32-bit Windows and for 11.0 and 12.0, which
; were 32-bit only.
Function ExcelBitness
  ${IfNot} ${RunningX64}
    StrCpy $Bits 32
    StrCpy $BitsFrom "32-bit Windows"
    Return
  ${EndIf}
  ${If} $Version == "11.0"
  ${OrIf} $Version == "12.0"
    StrCpy $Bits 32
    StrCpy $BitsFrom "Excel $Version is 32-bit only"
    Return
  ${EndIf}
  StrCpy $Platform ""
  ${If} $Version == "16.0"
    ReadRegStr $Platform HKLM "${OFFICE_KEY}\ClickToRun\Configuration" "Platform"
    StrCpy $BitsFrom "ClickToRun\Configuration Platform"
  ${Else}
    ReadRegStr $Platform HKLM "${OFFICE_KEY}\$Version\ClickToRun\Configuration" "Platform"
    StrCpy $BitsFrom "$Version\ClickToRun\Configuration Platform"
  ${EndIf}
  ${If} $Platform == ""
    ReadRegStr $Platform HKLM "${OFFICE_KEY}\$Version\Outlook" "Bitness"
    StrCpy $BitsFrom "$Version\Outlook Bitness"
  ${EndIf}
  ${If} $Platform == ""
    SetRegView 32
    ReadRegStr $Platform HKLM "${OFFICE_KEY}\$Version\Outlook" "Bitness"
    SetRegView 64
    StrCpy $BitsFrom "$Version\Outlook Bitness (32-bit view)"
  ${EndIf}
  ${If} $Platform == "x86"
    StrCpy $Bits 32
  ${ElseIf} $Platform == "x64"
    StrCpy $Bits 64
  ${Else}
    StrCpy $Bits 64
    StrCpy $BitsFrom "nothing recorded: 64-bit taken"
  ${EndIf}
FunctionEnd

; Adds the add-in of Excel $Version's bitness to its list of add-ins to
; open, in place of any entry of this add-in there already (from an earlier
; installation here or in $PreviousDir).
Function RegisterWithExcel
  StrCpy $OptionsKey "${OFFICE_KEY}\$Version\Excel\Options"
  Call ExcelBitness
  StrCpy $Dir $INSTDIR
  Call RemoveOwnValues
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
    StrCpy $Dir $PreviousDir
    Call RemoveOwnValues
  ${EndIf}
  Call NextFreeName
  ${If} $Bits == 32
    WriteRegStr HKCU $OptionsKey $Candidate '/R "$INSTDIR\belvane.xll"'
  ${Else}
    WriteRegStr HKCU $OptionsKey $Candidate '/R "$INSTDIR\belvane64.xll"'
  ${EndIf}
  DetailPrint "Excel $Version, $Bits-bit ($BitsFrom): $OptionsKey\$Candidate"
  IntOp $Count $Count + 1
FunctionEnd

!macro REGISTER_IF_INSTALLED version
  StrCpy $Version "${version}"
  Call ExcelInstalled
  ${If} $Installed == 1
    Call RegisterWithExcel
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $PreviousDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
FunctionEnd

Section "BELVANE"
  SetOutPath "$INSTDIR"
  File "${STAGE}\belvane.xll"
  File "${STAGE}\belvane64.xll"
  File "${STAGE}\README.txt"
  !ifdef LICENSE
    File "${STAGE}\LICENSE.txt"
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; An installation elsewhere before: its files go, as its entry in
  ; Excel's list does below.
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
    Delete "$PreviousDir\belvane.xll"
    Delete "$PreviousDir\belvane64.xll"
    Delete "$PreviousDir\README.txt"
    Delete "$PreviousDir\LICENSE.txt"
    Delete "$PreviousDir\uninstall.exe"
    RMDir "$PreviousDir"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION} (Excel add-in)"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  StrCpy $Count 0
  !insertmacro REGISTER_IF_INSTALLED "11.0"
  !insertmacro REGISTER_IF_INSTALLED "12.0"
  !insertmacro REGISTER_IF_INSTALLED "14.0"
  !insertmacro REGISTER_IF_INSTALLED "15.0"
  !insertmacro REGISTER_IF_INSTALLED "16.0"
  ; No Excel found: the list of the current version, which an Excel
  ; installed later reads at its first start.
  ${If} $Count == 0
    StrCpy $Version "16.0"
    Call RegisterWithExcel
  ${EndIf}
SectionEnd

; -- The uninstaller -------------------------------------------------------

Function un.onInit
  SetShellVarContext current
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; This add-in's entries in the list of every Office version of this user
  ; (whichever added them: this installer, or Excel after a renumbering).
  StrCpy $Dir $INSTDIR
  StrCpy $Number 0
  ${Do}
    ClearErrors
    EnumRegKey $Version HKCU "${OFFICE_KEY}" $Number
    ${If} ${Errors}
    ${OrIf} $Version == ""
      ${Break}
    ${EndIf}
    IntOp $Number $Number + 1
    StrCpy $OptionsKey "${OFFICE_KEY}\$Version\Excel\Options"
    Call un.RemoveOwnValues
  ${Loop}

  Delete "$INSTDIR\belvane.xll"
  Delete "$INSTDIR\belvane64.xll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
