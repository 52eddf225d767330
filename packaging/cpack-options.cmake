# Read by CPack once for each generator (CPACK_PROJECT_CONFIG_FILE): the ZIP
# and the installer share a base name, and the installer says what it is.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
endif()
