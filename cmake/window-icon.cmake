# The window icon's pixels as C++: sopa_window_icon_source(FILE) writes FILE, which
# defines window_icon_images[], one IconImage {side, pixels} for each committed
# render packaging/sopa-de-letras-N.rgba (packaging/render-icons makes them),
# the pixels as 0xAARRGGBB words, the order of QImage::Format_ARGB32 on any
# byte order. Written when configuring and only when it changes; a new render
# configures again.
set(SOPA_WINDOW_ICON_SIZES 16 24 32 48 64)

function(sopa_window_icon_source out_file)
  set(arrays "")
  set(table "")
  foreach(size IN LISTS SOPA_WINDOW_ICON_SIZES)
    set(render ${PROJECT_SOURCE_DIR}/packaging/sopa-de-letras-${size}.rgba)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${render})
    file(READ ${render} hex HEX)
    string(LENGTH "${hex}" length)
    math(EXPR expected "${size} * ${size} * 8")
    if(NOT length EQUAL expected)
      message(FATAL_ERROR "${render} holds ${length} hex digits, not the ${expected} of "
                          "${size} by ${size} pixels: run packaging/render-icons")
    endif()
    # R G B A bytes become one 0xAARRGGBB word each, eight words a line.
    string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\1\\2\\3u," words "${hex}")
    string(REGEX REPLACE "((0x........u,){8})" "\\1\n    " words "${words}")
    string(APPEND arrays "constexpr std::uint32_t pixels_${size}[] = {\n    ${words}};\n")
    string(APPEND table "    {${size}, pixels_${size}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_file} CONTENT
"// Made by cmake/window-icon.cmake from packaging/sopa-de-letras-*.rgba.
${arrays}
constexpr IconImage window_icon_images[] = {
${table}};
" @ONLY)
endfunction()
