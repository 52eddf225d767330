# The DLLs that every program built with MinGW-w64 loads from beside it, found
# once where the compiler finds them: its C++ and GCC runtime, GCC's stack
# protector (libssp, which -fstack-protector-strong and _FORTIFY_SOURCE link:
# cmake/mingw-w64-x86_64.cmake), its POSIX threads and zlib (Debian's
# libz-mingw-w64, which libzip uses). Sets
#   SOPA_MINGW_RUNTIME_DLLS  their paths, symbolic links resolved
#   SOPA_MINGW_RUNTIME_DIRS  the folders that hold them
# for the installed folder (cmake/packaging.cmake) and for the test programs'
# WINEPATH (CMakeLists.txt).
include_guard(GLOBAL)

set(SOPA_MINGW_RUNTIME_DLLS "")
set(SOPA_MINGW_RUNTIME_DIRS "")
foreach(runtime_dll libstdc++-6.dll libgcc_s_seh-1.dll libssp-0.dll libwinpthread-1.dll zlib1.dll)
  # The compiler echoes a bare name for a file it does not have.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime_dll}
                  OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
    message(FATAL_ERROR "${runtime_dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(REAL_PATH "${runtime_path}" runtime_path)
  list(APPEND SOPA_MINGW_RUNTIME_DLLS "${runtime_path}")
  get_filename_component(runtime_dir "${runtime_path}" DIRECTORY)
  list(APPEND SOPA_MINGW_RUNTIME_DIRS "${runtime_dir}")
endforeach()
list(REMOVE_DUPLICATES SOPA_MINGW_RUNTIME_DIRS)
