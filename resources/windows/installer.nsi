; The Windows installer: velmora.exe and its folder, for the current user only (no
; administrator rights), with Start-menu and desktop shortcuts. The uninstaller removes the
; program's own files and keeps the user's accounts, settings and study record, which live in
; the same folder, unless asked (or given /REMOVEDATA when silent).
; makensis -DVERSION=3.4 -DSTAGE=<folder> -DFILES=<uninstall list> -DOUT=<setup.exe>
Unicode true
; A 64-bit installer, as the program is (and Wine without its 32-bit half runs it)
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Velmora网络学院学习助手"
OutFile "${OUT}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Velmora"
InstallDirRegKey HKCU "Software\Velmora" "InstallDir"
SetCompressor /SOLID lzma
BrandingText "Velmora ${VERSION}"

!define MUI_ICON "${STAGE}\velmora.ico"
!define MUI_UNICON "${STAGE}\velmora.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velmora.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Var RemoveData

Section "Velmora"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Velmora"
  CreateShortcut "$SMPROGRAMS\Velmora\Velmora网络学院学习助手.lnk" "$INSTDIR\velmora.exe"
  CreateShortcut "$SMPROGRAMS\Velmora\多帐号学习.lnk" "$INSTDIR\velmora.exe" "--accounts"
  CreateShortcut "$SMPROGRAMS\Velmora\卸载.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\Velmora网络学院学习助手.lnk" "$INSTDIR\velmora.exe"
  WriteRegStr HKCU "Software\Velmora" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora网络学院学习助手"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tessary"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  StrCpy $RemoveData 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  IfErrors 0 remove
  IfSilent done
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "是否同时删除保存的帐号、设置和学习记录？$\n选择“否”则保留，重新安装后仍可使用。" IDNO done
remove:
  StrCpy $RemoveData 1
done:
FunctionEnd

Section "Uninstall"
  ; The program's own files, as installed; what else is in the folder is the user's.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\Velmora\Velmora网络学院学习助手.lnk"
  Delete "$SMPROGRAMS\Velmora\多帐号学习.lnk"
  Delete "$SMPROGRAMS\Velmora\卸载.lnk"
  RMDir "$SMPROGRAMS\Velmora"
  Delete "$DESKTOP\Velmora网络学院学习助手.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Velmora"
  DeleteRegValue HKCU "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION" "velmora.exe"
  StrCmp $RemoveData 1 0 keep
  RMDir /r "$INSTDIR"
  RMDir /r "$APPDATA\Velmora"
  Goto end
keep:
  RMDir "$INSTDIR"
end:
SectionEnd
