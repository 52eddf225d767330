# cmake -DDIR=... -P make_locales.cmake: makes the locales that the region
# tests read (es_MX.UTF-8, es_ES.UTF-8) in DIR with localedef, from the
# sources of Debian's locales package, for LOCPATH to find: a fresh system
# has generated none of them. Each is made once; fails, saying why, when one
# cannot be made.
foreach(name es_MX es_ES)
  set(locale ${DIR}/${name}.UTF-8)
  if(EXISTS ${locale}/LC_PAPER)
    continue()
  endif()
  file(MAKE_DIRECTORY ${DIR})
  execute_process(COMMAND localedef --quiet -i ${name} -f UTF-8 ${locale}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  # localedef says 1 for warnings; the locale is made all the same.
  if(NOT EXISTS ${locale}/LC_PAPER)
    message(FATAL_ERROR "cannot make the locale ${name}.UTF-8 in ${DIR} (localedef: ${status} "
                        "${error}): the region tests need localedef and the locales package")
  endif()
endforeach()
