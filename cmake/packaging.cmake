# Installing and packaging the program. The executable's own CMakeLists.txt calls
# sopa_package_app() once; `cmake --install` then lays out
#   Linux:   bin/sopa-de-letras, the desktop entry and the icon under share/
#   Windows: sopa-de-letras.exe beside the Qt runtime that windeployqt copies
#            (DLLs, platforms/qwindows.dll), Qt's Spanish texts
#            (translations/qtbase_es.qm) with a qt.conf that points there,
#            libzip's DLLs and the MSVC runtime
# and CPack turns that into a Debian package (Linux) or a ZIP (Windows).
include(GNUInstallDirs)

set(SOPA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

function(sopa_package_app target)
  # The window icon travels inside the executable as a PNG: Qt reads PNG with no
  # image plugin, where an SVG window icon would need the SVG plugin at run time.
  qt_add_resources(${target} sopa_app_icon
    PREFIX /icons
    BASE ${SOPA_PACKAGING_DIR}
    FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.png)

  if(WIN32)
    # A GUI program: no console window, and the .exe carries the icon that
    # Explorer and the taskbar show.
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    set(SOPA_ICO ${SOPA_PACKAGING_DIR}/sopa-de-letras.ico)
    configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/sopa-de-letras.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/sopa-de-letras.rc)
    _sopa_install_windows(${target})
    return()
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endfunction()

# Windows: one flat folder, as users expect from a ZIP, which qt.conf makes Qt's
# folder for plugins and translations.
function(_sopa_install_windows target)
  install(TARGETS ${target}
    # libzip.dll and what it needs (zlib, bzip2) come from vcpkg's bin folder;
    # Qt is left to windeployqt, the system's DLLs to Windows.
    RUNTIME_DEPENDENCIES
      PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^qt6"
      POST_EXCLUDE_REGEXES ".*[Ss][Yy][Ss][Tt][Ee][Mm]32/.*"
      DIRECTORIES $<TARGET_FILE_DIR:libzip::zip>
    RUNTIME DESTINATION .)

  # vcpkg puts windeployqt, and the qtpaths that it asks for Qt's folders, under
  # tools/Qt6/bin; Qt's own installer puts them under bin.
  set(qt_tools_dirs "${QT6_INSTALL_PREFIX}/tools/Qt6/bin" "${QT6_INSTALL_PREFIX}/bin")
  find_program(SOPA_WINDEPLOYQT windeployqt HINTS ${qt_tools_dirs} REQUIRED)
  get_filename_component(qt_tools_dir "${SOPA_WINDEPLOYQT}" DIRECTORY)
  find_program(SOPA_QTPATHS NAMES qtpaths6 qtpaths HINTS ${qt_tools_dir} NO_DEFAULT_PATH)
  set(qtpaths_option "")
  if(SOPA_QTPATHS)
    set(qtpaths_option "--qtpaths \"${SOPA_QTPATHS}\"")
  endif()
  # Deploys the Qt DLLs and the platform plugin (platforms/qwindows.dll) beside
  # the program. Its translations step would merge catalogs into qt_es.qm with
  # lconvert (Qt Tools); the program loads qtbase_es, installed below instead.
  install(CODE "
    execute_process(
      COMMAND \"${SOPA_WINDEPLOYQT}\" ${qtpaths_option}
              $<IF:$<CONFIG:Debug>,--debug,--release>
              --no-translations --no-compiler-runtime --no-opengl-sw
              --no-system-d3d-compiler
              \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)")

  # Qt's texts in Spanish. The program looks for them in Qt's translations
  # folder, which qt.conf sets to translations/ beside it: vcpkg's Qt would
  # otherwise look in translations/Qt6/.
  find_file(SOPA_QTBASE_ES_QM qtbase_es.qm
    PATHS "${QT6_INSTALL_PREFIX}/translations/Qt6" "${QT6_INSTALL_PREFIX}/translations"
    NO_DEFAULT_PATH REQUIRED)
  install(FILES ${SOPA_QTBASE_ES_QM} DESTINATION translations)
  install(FILES ${SOPA_PACKAGING_DIR}/qt.conf DESTINATION .)

  # The MSVC runtime (vcruntime140.dll, msvcp140.dll ...), so the ZIP runs on a
  # machine without the Visual C++ redistributable.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)
endfunction()

# CPack: `cpack --preset package` (Linux) or `cpack --preset windows`.
set(CPACK_PACKAGE_NAME sopa-de-letras)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sopa de Letras")
set(CPACK_PACKAGE_CONTACT "Sopa de Letras developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Generador de Sopa de Letras: word-search puzzles as Word documents")
set(CPACK_PACKAGE_DESCRIPTION
    "A word-search puzzle maker with a Spanish interface. It takes a title, the\n\
side of the square grid and a list of words, hides the words across, down and\n\
diagonally in a grid of random capital letters and writes the puzzle to\n\
Sopa_de_Letras.docx, which it then opens in the word processor.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sopa-de-letras-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  # Shared libraries (Qt 6 Widgets, libzip, the C++ runtime) come from
  # dpkg-shlibdeps; the rest are loaded at run time and only named here: the Qt
  # platform plugins, and Qt's own texts in Spanish (the dialogs' buttons).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()

include(CPack)
