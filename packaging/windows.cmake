# The Windows distribution of a cross build, made by CPack
# (cmake --build build-win-ARCH --target package): a zip, and an NSIS
# installer where makensis is found, each named for the bitness:
#   odbc2vok-VERSION-win32.zip, odbc2vok-VERSION-win32.exe (and win64).
# Both hold the programs, the settings file and the documentation; the
# installer keeps the settings file as packaging/settings.nsh describes.

install(TARGETS odbc2vok vokcat RUNTIME DESTINATION .)
install(FILES README.md docs/file-format.md docs/windows.md docs/login-dialog.png
        DESTINATION doc)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ODBC2VOK_WINDOWS_BITS win64)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # A 64-bit installer, which writes the 64-bit registry and Program Files.
  set(ODBC2VOK_NSIS_TARGET amd64-unicode)
else()
  set(ODBC2VOK_WINDOWS_BITS win32)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
  set(ODBC2VOK_NSIS_TARGET x86-unicode)
endif()

set(CPACK_PACKAGE_NAME odbc2vok)
set(CPACK_PACKAGE_VENDOR "odbc2vok developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Export the result of an SQL statement as a Vok ISAM file")
set(CPACK_PACKAGE_FILE_NAME odbc2vok-${PROJECT_VERSION}-${ODBC2VOK_WINDOWS_BITS})
set(CPACK_PACKAGE_INSTALL_DIRECTORY odbc2vok)
# One key for every version, so that an upgrade finds the installation.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY odbc2vok)
# Shown on the installer's first page.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/packaging/notice.txt)
set(CPACK_STRIP_FILES ON)

set(CPACK_NSIS_PACKAGE_NAME "odbc2vok ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME odbc2vok)
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
set(CPACK_NSIS_DEFINES "!define ODBC2VOK_DEFAULT_INI '${CMAKE_SOURCE_DIR}/config/odbc2vok.ini'
!include '${CMAKE_SOURCE_DIR}/packaging/settings.nsh'")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "!insertmacro ODBC2VOK_INSTALL_SETTINGS")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "!insertmacro ODBC2VOK_UNINSTALL_SETTINGS")

# The zip holds the settings file as shipped; the installer places its own.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-generators.cmake)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/zip-settings)
configure_file(config/odbc2vok.ini ${CMAKE_BINARY_DIR}/zip-settings/odbc2vok.ini COPYONLY)
file(WRITE ${CMAKE_BINARY_DIR}/cpack-generators.cmake
  "if(CPACK_GENERATOR STREQUAL \"ZIP\")\n"
  "  set(CPACK_INSTALLED_DIRECTORIES \"${CMAKE_BINARY_DIR}/zip-settings;.\")\n"
  "endif()\n")

find_program(ODBC2VOK_MAKENSIS makensis)
if(ODBC2VOK_MAKENSIS AND CMAKE_HOST_UNIX)
  # The target must precede every command of the script, the install folder
  # among them ($PROGRAMFILES64 is the 32-bit folder otherwise): it is given
  # on makensis's command line, as one argument.
  file(WRITE ${CMAKE_BINARY_DIR}/makensis-target
    "#!/bin/sh\nexec '${ODBC2VOK_MAKENSIS}' '-XTarget ${ODBC2VOK_NSIS_TARGET}' \"$@\"\n")
  file(CHMOD ${CMAKE_BINARY_DIR}/makensis-target PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_NSIS_EXECUTABLE ${CMAKE_BINARY_DIR}/makensis-target)
  set(CPACK_GENERATOR ZIP NSIS)
else()
  message(STATUS "makensis not found: the Windows package is a zip only")
  set(CPACK_GENERATOR ZIP)
endif()
include(CPack)
