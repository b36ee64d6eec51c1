; The settings file of an installation: odbc2vok.ini beside the programs
; belongs to the administrator once it is changed. The installer keeps it
; pristine in defaults\, so that an upgrade keeps a changed file and renews
; an unchanged one, and the uninstaller leaves a changed one behind.
; ODBC2VOK_DEFAULT_INI names the shipped file on the building machine.

; RESULT becomes "same" when the files FIRST and SECOND hold the same bytes,
; else "differ" (also when either cannot be read). ID makes the labels unique.
!macro ODBC2VOK_COMPARE_FILES FIRST SECOND RESULT ID
  StrCpy ${RESULT} "differ"
  ClearErrors
  FileOpen $R8 "${FIRST}" r
  IfErrors compare_done_${ID}
  FileOpen $R9 "${SECOND}" r
  IfErrors compare_close_first_${ID}
  compare_next_${ID}:
    ClearErrors
    FileReadByte $R8 $R6
    IfErrors compare_first_ended_${ID}
    FileReadByte $R9 $R7
    IfErrors compare_close_${ID}
    StrCmp $R6 $R7 compare_next_${ID} compare_close_${ID}
  compare_first_ended_${ID}:
    ClearErrors
    FileReadByte $R9 $R7
    IfErrors 0 compare_close_${ID}
    StrCpy ${RESULT} "same"
  compare_close_${ID}:
    FileClose $R9
  compare_close_first_${ID}:
    FileClose $R8
  compare_done_${ID}:
!macroend

!macro ODBC2VOK_INSTALL_SETTINGS
  ; An unchanged settings file of an earlier version gives way to this one's.
  !insertmacro ODBC2VOK_COMPARE_FILES "$INSTDIR\odbc2vok.ini" "$INSTDIR\defaults\odbc2vok.ini" $R5 install
  StrCmp $R5 "same" 0 +2
  Delete "$INSTDIR\odbc2vok.ini"
  SetOutPath "$INSTDIR\defaults"
  File "${ODBC2VOK_DEFAULT_INI}"
  SetOutPath "$INSTDIR"
  IfFileExists "$INSTDIR\odbc2vok.ini" +2 0
  File "/oname=odbc2vok.ini" "${ODBC2VOK_DEFAULT_INI}"
!macroend

!macro ODBC2VOK_UNINSTALL_SETTINGS
  !insertmacro ODBC2VOK_COMPARE_FILES "$INSTDIR\odbc2vok.ini" "$INSTDIR\defaults\odbc2vok.ini" $R5 uninstall
  StrCmp $R5 "same" 0 +2
  Delete "$INSTDIR\odbc2vok.ini"
  Delete "$INSTDIR\defaults\odbc2vok.ini"
  RMDir "$INSTDIR\defaults"
!macroend
