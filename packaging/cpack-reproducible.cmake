# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS)
# and on the packages it made (CPACK_POST_BUILD_SCRIPTS, which names them in
# CPACK_PACKAGE_FILES), so that the packages depend on the files' contents
# alone: the same modes whatever the umask of the build, a Debian package's
# installed size whatever the file system and, with SOURCE_DATE_EPOCH set,
# the same times (the NSIS installer records each file's) and a ZIP in the
# order of the names, not of the file system.
if(NOT CMAKE_HOST_UNIX)
  return()
endif()
if(DEFINED CPACK_PACKAGE_FILES)
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
      execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/repack-deb" "${package}"
                      COMMAND_ERROR_IS_FATAL ANY)
    elseif(package MATCHES "\\.zip$" AND DEFINED ENV{SOURCE_DATE_EPOCH})
      execute_process(
        COMMAND "${CMAKE_CURRENT_LIST_DIR}/repack-zip" "${package}" "$ENV{SOURCE_DATE_EPOCH}"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  return()
endif()
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
# A signing or attaching run of script/package windows: the programs and
# libraries signed before the times and modes below are set.
if(DEFINED ENV{SOPA_SIGNATURES})
  execute_process(
    COMMAND "${CMAKE_CURRENT_LIST_DIR}/sign-windows" apply-folder "${staged}"
            "$ENV{SOPA_SIGN_FOLDER_NAME}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND chmod -R u=rwX,go=rX "${staged}" COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND find "${staged}" -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
