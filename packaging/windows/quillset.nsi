; The installer of Quillset, setup.exe: installs for the current user only, without administrator rights,
; into the user's own programs folder. It replaces a copy that has just ended (the agent ends itself before
; it starts this installer), leaves the user's settings where they are (under AppData, which neither the
; installer nor the uninstaller touches), adds a Start-menu entry and an uninstaller.
;
; makensis /DSOURCE_DIR=<the deployed program folder> /DOUTPUT=<path of setup.exe> quillset.nsi
; The folder is what windeployqt leaves beside thekovra_quillset.exe (see docs/windows.md).

; A 64-bit installer for the 64-bit program; it is Unicode throughout.
Target amd64-unicode
; The update mechanism saves the download under the fixed name setup.exe, which makensis warns about.
!pragma warning disable 9000
!include "MUI2.nsh"

!ifndef SOURCE_DIR
  !error "SOURCE_DIR must name the deployed program folder"
!endif
!ifndef OUTPUT
  !define OUTPUT "setup.exe"
!endif

!define PRODUCT "Quillset"
!define PUBLISHER "The Kovra"
!define VERSION "0.2.5"
!define PROGRAM "thekovra_quillset.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "The Kovra - ${PRODUCT}"
OutFile "${OUTPUT}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "Software\${PUBLISHER}\${PRODUCT}" "InstallDir"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

; makensis works from the script's own folder, so the icon is named from there.
!define MUI_ICON "..\..\src\host\thekovra_quillset.ico"
!define MUI_UNICON "..\..\src\host\thekovra_quillset.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The copy being replaced ended just before this installer started, but Windows may hold its files for a
; moment longer: wait up to 30 seconds for the program file to be free before writing over it.
!macro WaitUntilFree FILE ID
  StrCpy $R0 0
  wait_${ID}:
    IfFileExists "${FILE}" 0 free_${ID}
    ClearErrors
    FileOpen $R1 "${FILE}" a
    IfErrors 0 opened_${ID}
    IntOp $R0 $R0 + 1
    IntCmp $R0 60 0 0 busy_${ID}
    Sleep 500
    Goto wait_${ID}
  opened_${ID}:
    FileClose $R1
    Goto free_${ID}
  busy_${ID}:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is still running. Close it, then press Retry." IDRETRY retry_${ID}
    Abort
  retry_${ID}:
    StrCpy $R0 0
    Goto wait_${ID}
  free_${ID}:
!macroend

Section "Install"
  SetOutPath "$INSTDIR"
  !insertmacro WaitUntilFree "$INSTDIR\${PROGRAM}" install
  ; The files of the previous version go first, so that nothing of an older Qt is left beside the new one.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\imageformats"
  File /r "${SOURCE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  WriteRegStr HKCU "Software\${PUBLISHER}\${PRODUCT}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "The Kovra - ${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The files this installer puts into $INSTDIR, by name, for the uninstaller: the folder may be one the user
; chose and holds other things too (an install into Documents, say), so nothing is removed but what came
; from here. makensis runs from this script's folder, which holds file_list.cmake.
!tempfile INSTALLED_FILES
!system 'cmake -P "file_list.cmake" "${SOURCE_DIR}" "${INSTALLED_FILES}"' = 0
!include "${INSTALLED_FILES}"
!delfile "${INSTALLED_FILES}"

; The uninstaller removes the program and its entries; the user's settings stay under AppData, so that a
; later install finds the last user name, addresses and stager memories again. The folder goes only when
; nothing else is left in it.
Section "Uninstall"
  !insertmacro WaitUntilFree "$INSTDIR\${PROGRAM}" uninstall
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro RemoveInstalledFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\${PUBLISHER}\${PRODUCT}"
SectionEnd
