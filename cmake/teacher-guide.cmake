# The teacher's guide for one system, from the one source docs/guia.txt.
#
# The source is made of blocks parted by a blank line. A block whose first
# line ends in " [Windows]" or " [Linux]" belongs to that system's copy only
# and goes into it without the mark; every other block goes into both. So the
# copy on Windows speaks of Windows alone, and the .deb's of Linux.
#
#   sopa_teacher_guide(<Windows|Linux> <output>)
function(sopa_teacher_guide system output)
  set(source ${PROJECT_SOURCE_DIR}/docs/guia.txt)
  set(systems Windows Linux)
  if(NOT system IN_LIST systems)
    message(FATAL_ERROR "sopa_teacher_guide: no guide for '${system}', only Windows or Linux")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  # Each block is cut out with string(FIND) rather than as a list, which a
  # semicolon or a bracket in the text would break.
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(copy "")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n\n" end)
    if(end EQUAL -1)
      set(block "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} block)
      math(EXPR next "${end} + 2")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    string(REGEX MATCH "^[^\n]* \\[([^]\n]*)\\](\n|$)" mark "${block}")
    if(mark)
      set(mark_system "${CMAKE_MATCH_1}")
      if(NOT mark_system IN_LIST systems)
        message(FATAL_ERROR "docs/guia.txt: a block marked for '${mark_system}', "
                            "not Windows or Linux:\n${block}")
      endif()
      if(NOT mark_system STREQUAL system)
        continue()
      endif()
      string(REGEX REPLACE "^([^\n]*) \\[[^]\n]*\\]" "\\1" block "${block}")
    endif()
    if(NOT copy STREQUAL "")
      string(APPEND copy "\n\n")
    endif()
    string(APPEND copy "${block}")
  endwhile()
  file(WRITE ${output} "${copy}\n")
endfunction()
