# Installing and packaging the program. The executable's own CMakeLists.txt calls
# sopa_package_app() once; `cmake --install` then lays out
#   Linux:   bin/sopa-de-letras, the desktop entry and the icon under share/
#   Windows: sopa-de-letras.exe beside the Qt DLLs, platforms/qwindows.dll,
#            styles/qwindowsvistastyle.dll, Qt's Spanish texts
#            (translations/qtbase_es.qm) with a qt.conf that points there,
#            libzip's DLL and the MinGW-w64 runtime, from a fixed list of the
#            cross-built dependencies
# and CPack turns that into a Debian package (Linux), and a ZIP and an NSIS
# installer (Windows).
include(GNUInstallDirs)

set(SOPA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# The guides, in Spanish: the teacher's (shipped everywhere, with a Start-menu
# entry on Windows) and IT's (Windows only, beside the .msi and in the ZIP).
# The teacher's has a copy for each system, both made here in every build so
# that tests/guides reads them as they ship (cmake/teacher-guide.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/teacher-guide.cmake)
set(SOPA_GUIDE_WINDOWS ${PROJECT_BINARY_DIR}/packaging/guia-windows.txt)
set(SOPA_GUIDE_LINUX ${PROJECT_BINARY_DIR}/packaging/guia-linux.txt)
sopa_teacher_guide(Windows ${SOPA_GUIDE_WINDOWS})
sopa_teacher_guide(Linux ${SOPA_GUIDE_LINUX})
set(SOPA_IT_GUIDE_SOURCE ${PROJECT_SOURCE_DIR}/docs/guia-administradores.txt)
set(SOPA_GUIDE_FILE Guia.txt)
set(SOPA_IT_GUIDE_FILE Guia-administradores.txt)
set(SOPA_GUIDE_TITLE "Guía del ${PROJECT_DESCRIPTION}")
# The Debian release that the program is built on (12, 13), empty elsewhere;
# cross-built for another Linux (arm64, cmake/aarch64-linux-gnu.cmake), the
# release of the machine whose arm64 libraries it links.
set(SOPA_DEBIAN_RELEASE "")
if(UNIX AND NOT WIN32)
  cmake_host_system_information(RESULT distribution QUERY DISTRIB_ID DISTRIB_VERSION_ID)
  list(GET distribution 0 distribution_id)
  list(GET distribution 1 distribution_version)
  if(distribution_id STREQUAL "debian" AND distribution_version MATCHES "^[0-9]+$")
    set(SOPA_DEBIAN_RELEASE ${distribution_version})
  endif()
endif()
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/mingw-runtime.cmake)
endif()

# The Debian package's program is compiled and linked with the flags that
# Debian builds its own packages with, all hardening features on, as this
# release's dpkg-buildflags gives them: the stack protector, _FORTIFY_SOURCE,
# full RELRO and BIND_NOW (PIE is GCC's default), and on Debian 13 stack clash
# and control-flow protection too. Its path mapping is left out: the project
# maps both its folders itself. Cross-built, the flags are those of the
# target's architecture (on arm64, Debian 13 adds branch protection).
if(SOPA_DEBIAN_BUILD_FLAGS)
  find_program(SOPA_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(target_arch "")
  if(SOPA_DEBIAN_ARCH)
    set(target_arch DEB_HOST_ARCH=${SOPA_DEBIAN_ARCH})
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${target_arch}
              ${SOPA_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-f(file|debug|macro)-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      target_link_options(sopa_options INTERFACE ${flags})
    else()
      target_compile_options(sopa_options INTERFACE ${flags})
    endif()
    message(STATUS "Debian's ${kind}: ${flags}")
  endforeach()
endif()

function(sopa_package_app target)
  if(WIN32)
    # A GUI program: no console window, and the .exe carries the icon that
    # Explorer and the taskbar show.
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    set(SOPA_ICO ${SOPA_PACKAGING_DIR}/sopa-de-letras.ico)
    configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/sopa-de-letras.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/sopa-de-letras.rc)
    # windres's inputs, which CMake does not scan for: a change rebuilds the resources.
    set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/sopa-de-letras.rc APPEND PROPERTY
                 OBJECT_DEPENDS ${SOPA_ICO} ${SOPA_PACKAGING_DIR}/sopa-de-letras.manifest)
    _sopa_install_windows_cross(${target})
    _sopa_install_windows_licenses()
    _sopa_install_windows_guides()
    return()
  endif()

  # Hardened as Debian builds its packages: a read-only GOT from the start.
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped as Debian strips: also without the compilers' .comment and .note.
  install(CODE "set(sopa_strip \"${CMAKE_STRIP}\")
    set(sopa_program \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND "${sopa_strip}" --remove-section=.comment --remove-section=.note
                "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${sopa_program}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()]])
  # The desktop entry, the AppStream data and the manual page take the name,
  # the version and the release date from here and packaging/changelog.
  _sopa_release_date(SOPA_RELEASE_DATE)
  # The id of the desktop entry and of the AppStream component
  # (packaging/app-id, which script/check deb reads too).
  file(STRINGS ${SOPA_PACKAGING_DIR}/app-id SOPA_APP_ID LIMIT_COUNT 1 REGEX "^[a-z]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOPA_PACKAGING_DIR}/app-id)
  # The developer's id in the AppStream data: the same domain, without the program.
  string(REGEX REPLACE "\\.[^.]*$" "" SOPA_DEVELOPER_ID "${SOPA_APP_ID}")
  target_compile_definitions(${target} PRIVATE SOPA_DESKTOP_ID="${SOPA_APP_ID}")
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)
  configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.desktop.in
                 ${generated}/${SOPA_APP_ID}.desktop @ONLY)
  configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.metainfo.xml.in
                 ${generated}/${SOPA_APP_ID}.metainfo.xml @ONLY)
  configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.1.in ${generated}/sopa-de-letras.1 @ONLY)
  # Debian wants the changelog and the manual page compressed at the highest
  # level, and without the name and time that gzip would otherwise record.
  find_program(SOPA_GZIP gzip REQUIRED)
  configure_file(${SOPA_PACKAGING_DIR}/changelog ${generated}/changelog COPYONLY)
  set(compressed "")
  foreach(file changelog sopa-de-letras.1)
    add_custom_command(OUTPUT ${generated}/${file}.gz
      COMMAND ${SOPA_GZIP} -9 --no-name --force --keep ${generated}/${file}
      DEPENDS ${generated}/${file} VERBATIM)
    list(APPEND compressed ${generated}/${file}.gz)
  endforeach()
  add_custom_target(${target}_compressed_docs ALL DEPENDS ${compressed})

  install(FILES ${generated}/${SOPA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated}/${SOPA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${generated}/sopa-de-letras.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${SOPA_PACKAGING_DIR}/copyright ${generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sopa-de-letras)
  # The teacher's guide, where Debian keeps documentation; the manual page
  # points to it.
  install(FILES ${SOPA_GUIDE_LINUX} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sopa-de-letras
          RENAME guia.txt)
  # Debian 13's lintian validates the AppStream data too (packaging/lintian-overrides
  # says why it is overridden); Debian 12's has no such check and refuses an
  # override of a tag that it does not know.
  if(SOPA_DEBIAN_RELEASE GREATER_EQUAL 13)
    install(FILES ${SOPA_PACKAGING_DIR}/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sopa-de-letras)
  endif()
  install(FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${SOPA_PACKAGING_DIR}/sopa-de-letras.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endfunction()

# The date of the newest entry of packaging/changelog as YYYY-MM-DD, after
# checking that the entry is of the project's version.
function(_sopa_release_date out_var)
  set(changelog ${SOPA_PACKAGING_DIR}/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  file(STRINGS ${changelog} heading LIMIT_COUNT 1 REGEX "^[a-z]")
  if(NOT heading MATCHES "\\(([^)]*)\\)")
    message(FATAL_ERROR "packaging/changelog: no version in '${heading}'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog's newest entry is ${CMAKE_MATCH_1}, "
                        "the project's version ${PROJECT_VERSION}: add its entry")
  endif()
  file(STRINGS ${changelog} trailer LIMIT_COUNT 1 REGEX "^ -- ")
  if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: no date in '${trailer}'")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "packaging/changelog: no month in '${trailer}'")
  endif()
  math(EXPR month "${month} + 1")
  foreach(part month day)
    if(${part} LESS 10)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out_var} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

# The licences, beside the program: its own, and for what the folder bundles
# (Qt and its Spanish texts, libzip, zlib, the MinGW-w64 runtime) the copyright
# files of the Debian packages that it is built from, with the licence texts
# that they cite and an index (licenses/LEEME.txt) that says where their
# sources are to be had.
function(_sopa_install_windows_licenses)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  # The source packages that Qt, its Spanish texts and libzip were built from,
  # as script/windows-deps recorded them when it fetched them: the index names
  # the versions built, whatever this machine has installed since.
  set(record ${SOPA_WINDOWS_DEPS}/source-packages)
  if(NOT EXISTS ${record})
    message(FATAL_ERROR "${SOPA_WINDOWS_DEPS} has no source-packages, the record of the "
                        "sources it was built from: run script/windows-deps")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${record})
  file(STRINGS ${record} built)
  foreach(line IN LISTS built)
    if(line MATCHES "^([^ ]+) ([^ ]+)$")
      set(built_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
  endforeach()
  foreach(entry qt6-base:QT_DEBIAN_VERSION qt6-translations:QT_TRANSLATIONS_DEBIAN_VERSION
                libzip:LIBZIP_DEBIAN_VERSION)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 version_var)
    if(NOT built_${source})
      message(FATAL_ERROR "${record} names no version of ${source}: run script/windows-deps")
    endif()
    set(${version_var} ${built_${source}})
  endforeach()
  # The MinGW-w64 runtime and zlib are this machine's (cmake/mingw-runtime.cmake):
  # their versions are those installed.
  foreach(entry libz-mingw-w64:ZLIB_DEBIAN_VERSION
                gcc-mingw-w64-x86-64-posix-runtime:GCC_DEBIAN_VERSION
                mingw-w64-x86-64-dev:MINGW_DEBIAN_VERSION)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 version_var)
    execute_process(COMMAND dpkg-query -W [[-f=${source:Version}]] ${package}
                    OUTPUT_VARIABLE ${version_var} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${package} is not installed (script/bootstrap installs it)")
    endif()
  endforeach()
  # bundled name: the Debian binary package whose copyright file it ships.
  set(bundled
    qt6-base:libqt6core6
    qt6-translations:qt6-translations-l10n
    libzip:libzip4
    zlib:libz-mingw-w64
    gcc-runtime:gcc-mingw-w64-x86-64-posix-runtime
    mingw-w64:mingw-w64-x86-64-dev)
  foreach(entry IN LISTS bundled)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 package)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
      message(FATAL_ERROR "${package} is not installed: its copyright file goes into "
                          "the Windows folder (script/bootstrap installs it)")
    endif()
    install(FILES ${copyright} DESTINATION licenses RENAME ${name}.txt)
  endforeach()
  foreach(text Apache-2.0 GPL-2 GPL-3 LGPL-2 LGPL-2.1 LGPL-3)
    install(FILES /usr/share/common-licenses/${text} DESTINATION licenses RENAME ${text}.txt)
  endforeach()
  set(QT_VERSION ${Qt6_VERSION})
  set(LIBZIP_VERSION ${libzip_VERSION})
  configure_file(${SOPA_PACKAGING_DIR}/licenses/LEEME.txt.in
                 ${CMAKE_CURRENT_BINARY_DIR}/licenses/LEEME.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/licenses/LEEME.txt DESTINATION licenses)
endfunction()

# The two guides beside the program, as Notepad reads any Windows: CRLF lines
# and a UTF-8 byte-order mark (without it, Notepad before Windows 10 1903
# reads the accents in the ANSI code page).
function(_sopa_install_windows_guides)
  _sopa_install_windows_text(${SOPA_GUIDE_WINDOWS} ${SOPA_GUIDE_FILE})
  _sopa_install_windows_text(${SOPA_IT_GUIDE_SOURCE} ${SOPA_IT_GUIDE_FILE})
endfunction()

function(_sopa_install_windows_text source name)
  string(ASCII 239 187 191 byte_order_mark)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/${name} "${byte_order_mark}${text}")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${name} DESTINATION .)
endfunction()

# Cross-compiled with MinGW-w64: install(RUNTIME_DEPENDENCIES) is refused when
# cross-compiling and the cross-built Qt has no windeployqt, so the folder is
# laid out from a fixed list of what the program loads. Each entry must exist
# when configuring; script/check windows then checks that every DLL the
# program and its plugins import is in the folder or comes with Windows.
function(_sopa_install_windows_cross target)
  install(TARGETS ${target} RUNTIME DESTINATION .)

  set(dlls "")
  foreach(qt_target Qt6::Core Qt6::Gui Qt6::Widgets)
    list(APPEND dlls "$<TARGET_FILE:${qt_target}>")
  endforeach()
  # libzip may be built static, and then has no DLL to ship.
  get_target_property(libzip_type libzip::zip TYPE)
  if(libzip_type STREQUAL "SHARED_LIBRARY")
    list(APPEND dlls "$<TARGET_FILE:libzip::zip>")
  endif()
  # The MinGW-w64 runtime and zlib (cmake/mingw-runtime.cmake).
  list(APPEND dlls ${SOPA_MINGW_RUNTIME_DLLS})
  install(FILES ${dlls} DESTINATION .)

  # Qt's plugins: the Windows platform, without which the program does not
  # start, and the native style.
  foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin)
    string(REPLACE ":" ";" plugin "${plugin}")
    list(GET plugin 0 plugin_dir)
    list(GET plugin 1 plugin_target)
    if(NOT TARGET Qt6::${plugin_target})
      message(FATAL_ERROR "The Windows Qt has no ${plugin_target} (${plugin_dir}); "
                          "rebuild it with script/windows-deps")
    endif()
    install(FILES "$<TARGET_FILE:Qt6::${plugin_target}>" DESTINATION ${plugin_dir})
  endforeach()

  # Qt's Spanish texts: the cross-built Qt's, else Debian's of the same version.
  find_file(SOPA_QTBASE_ES_QM qtbase_es.qm
    PATHS "${QT6_INSTALL_PREFIX}/translations" /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  install(FILES ${SOPA_QTBASE_ES_QM} DESTINATION translations)
  install(FILES ${SOPA_PACKAGING_DIR}/qt.conf DESTINATION .)

  # install(TARGETS) strips only the program; the DLLs are stripped here, in
  # the installed copy, when the install strips (cpack, cmake --install --strip).
  install(CODE "set(sopa_strip \"${CMAKE_STRIP}\")")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      file(GLOB_RECURSE sopa_dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
      foreach(dll IN LISTS sopa_dlls)
        execute_process(COMMAND "${sopa_strip}" --strip-unneeded "${dll}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()]])
endfunction()

# CPack: `cpack --preset package` (Linux); script/package windows (Windows).
set(CPACK_PACKAGE_NAME sopa-de-letras)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sopa de Letras")
set(CPACK_PACKAGE_CONTACT
    "Seed 7eb0f34b maintainers <maintainers@users.noreply.c-seed-7eb0f34b.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "${PROJECT_DESCRIPTION}: word-search puzzles as Word documents")
set(CPACK_PACKAGE_DESCRIPTION
    "A word-search puzzle maker with a Spanish interface. It takes a title, the\n\
side of the square grid and a list of words, hides the words across, down and\n\
diagonally in a grid of random capital letters and writes the puzzle to\n\
Sopa_de_Letras.docx, which it then opens in the word processor.")
set(CPACK_STRIP_FILES ON)
# Reproducible packages: the staged files' modes and times made fixed, and the
# ZIP's and the uninstaller's lists of files sorted (packaging/repack-zip and
# packaging/makensis-sorted say why).
set(CPACK_PRE_BUILD_SCRIPTS ${SOPA_PACKAGING_DIR}/cpack-reproducible.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${SOPA_PACKAGING_DIR}/cpack-reproducible.cmake)
if(WIN32)
  set(CPACK_NSIS_EXECUTABLE ${SOPA_PACKAGING_DIR}/makensis-sorted)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sopa-de-letras-${PROJECT_VERSION}-win64)
  # The installer, from packaging/NSIS.template.in (found on CPACK_MODULE_PATH)
  # for NSIS's 64-bit Unicode target: a 32-bit installer does not start under
  # a Wine without its 32-bit half. packaging/cpack-options.cmake names it
  # ...-win64-setup.exe.
  list(APPEND CPACK_GENERATOR NSIS)
  set(CPACK_MODULE_PATH ${SOPA_PACKAGING_DIR})
  set(CPACK_PROJECT_CONFIG_FILE ${SOPA_PACKAGING_DIR}/cpack-options.cmake)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Sopa de Letras")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY sopa-de-letras)
  set(CPACK_NSIS_DISPLAY_NAME "${PROJECT_DESCRIPTION}")
  set(CPACK_NSIS_PACKAGE_NAME "${PROJECT_DESCRIPTION}")
  set(CPACK_SOPA_PROGRAM sopa-de-letras.exe)
  set(CPACK_SOPA_ICON ${SOPA_PACKAGING_DIR}/sopa-de-letras.ico)
  set(CPACK_SOPA_INSTALLER_BITMAP ${SOPA_PACKAGING_DIR}/sopa-de-letras-installer.bmp)
  set(CPACK_SOPA_VERSION_QUAD ${PROJECT_VERSION}.0)

  # The Windows Installer package, which script/package windows builds with
  # packaging/make-msi from the ZIP's folder and this configured source:
  # the same name, publisher, folder and entry key as the installer's.
  set(SOPA_MSI_NAME "${CPACK_NSIS_DISPLAY_NAME}")
  set(SOPA_MSI_MANUFACTURER "${CPACK_PACKAGE_VENDOR}")
  set(SOPA_MSI_INSTALL_DIRECTORY "${CPACK_PACKAGE_INSTALL_DIRECTORY}")
  set(SOPA_MSI_PROGRAM "${CPACK_SOPA_PROGRAM}")
  # wixl 0.101 takes no absolute path: make-msi runs it in /.
  file(RELATIVE_PATH SOPA_MSI_ICON / "${CPACK_SOPA_ICON}")
  set(SOPA_SETUP_REGISTRY_KEY "${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
  # The teacher's guide and its Start-menu entry, in both installers.
  set(SOPA_MSI_GUIDE "${SOPA_GUIDE_FILE}")
  set(SOPA_MSI_GUIDE_TITLE "${SOPA_GUIDE_TITLE}")
  set(CPACK_SOPA_GUIDE "${SOPA_GUIDE_FILE}")
  set(CPACK_SOPA_GUIDE_TITLE "${SOPA_GUIDE_TITLE}")
  set(CPACK_SOPA_INSTALLER_TEXTS ${SOPA_PACKAGING_DIR}/installer-texts-es.nsh)
  # The .msi by the name that script/package windows gives it: the installer
  # names it for the deployments that run as SYSTEM, which it refuses.
  set(CPACK_SOPA_MSI_FILE sopa-de-letras-${PROJECT_VERSION}-win64.msi)
  configure_file(${SOPA_PACKAGING_DIR}/sopa-de-letras.wxs.in
                 ${PROJECT_BINARY_DIR}/packaging/sopa-de-letras.wxs @ONLY)
  # The installer finds an installed .msi by its UpgradeCode, which only
  # the WiX source holds.
  file(STRINGS ${SOPA_PACKAGING_DIR}/sopa-de-letras.wxs.in upgrade_code_line
       REGEX "UpgradeCode=\"[0-9A-F-]+\"")
  if(NOT upgrade_code_line MATCHES "UpgradeCode=\"([0-9A-F-]+)\"")
    message(FATAL_ERROR "packaging/sopa-de-letras.wxs.in has no UpgradeCode")
  endif()
  set(CPACK_SOPA_MSI_UPGRADE_CODE "{${CMAKE_MATCH_1}}")
else()
  set(CPACK_GENERATOR DEB)
  # Each Debian release gets a package built on it, which names the release in
  # its version and file name as third-party repositories do: 1.0.0~deb12 <
  # 1.0.0~deb13 < 1.0.0, so that upgrading Debian 12 to 13 brings the build
  # for 13, and a build elsewhere keeps the plain version.
  set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
  if(SOPA_DEBIAN_RELEASE)
    string(APPEND CPACK_DEBIAN_PACKAGE_VERSION "~deb${SOPA_DEBIAN_RELEASE}")
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Cross-built, the package is of the target's architecture, not the
  # machine's (which CPack would ask dpkg for).
  if(SOPA_DEBIAN_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SOPA_DEBIAN_ARCH})
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  # Shared libraries (Qt 6 Widgets, libzip, the C++ runtime) come from
  # dpkg-shlibdeps; the rest are loaded at run time and only named here: the Qt
  # platform plugins, and Qt's own texts in Spanish (the dialogs' buttons).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()

include(CPack)
