; The Windows setup program, built by scripts/windows/package.sh with Debian's NSIS:
;   makensis -NOCD -DVERSION=1.0.0 -DSOURCE=<folder laid out as dist/windows> -DOUTFILE=<setup.exe> installer.nsi
; (-NOCD keeps relative SOURCE and OUTFILE paths relative to the current folder, not to this script's.)
;
; Installs, for all users of a 64-bit Windows:
;   the VST3 bundle  to Common Files\VST3\Ostrel FX.vst3 (the folder VST3 hosts scan)
;   the CLAP         to Common Files\CLAP\Ostrel FX.clap (the folder CLAP hosts scan)
;   the standalone app and the renderer to Program Files\Quenvale\Ostrel FX, with the uninstaller
; and registers the uninstaller with Windows' list of installed programs. Both take /S for a silent run; the
; uninstaller removes every file and registry entry the setup program made, and the folders it made once
; they are empty (the shared plug-in folders stay while other plug-ins are in them).

; A 64-bit setup program: it writes the 64-bit Program Files and registry without WOW64's redirection (and
; a 32-bit Windows, which could not run the plug-ins either, does not start it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Ostrel FX"
!define COMPANY "Quenvale"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
BrandingText "${COMPANY} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COMPANY}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    SetOutPath "${VST3_BUNDLE}\Contents\x86_64-win"
    File "/oname=${PRODUCT}.vst3" "${SOURCE}/${PRODUCT}.vst3/Contents/x86_64-win/${PRODUCT}.vst3"

    SetOutPath "${CLAP_FOLDER}"
    File "${SOURCE}/${PRODUCT}.clap"

    SetOutPath "$INSTDIR"
    File "${SOURCE}/${PRODUCT}.exe"
    File "${SOURCE}/ostrel-fx-render.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    Delete "${VST3_BUNDLE}\Contents\x86_64-win\${PRODUCT}.vst3"
    RMDir "${VST3_BUNDLE}\Contents\x86_64-win"
    RMDir "${VST3_BUNDLE}\Contents"
    RMDir "${VST3_BUNDLE}"
    RMDir "$COMMONFILES64\VST3"

    Delete "${CLAP_FOLDER}\${PRODUCT}.clap"
    RMDir "${CLAP_FOLDER}"

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"

    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\ostrel-fx-render.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${COMPANY}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
