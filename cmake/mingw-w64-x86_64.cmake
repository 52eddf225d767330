# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads: the
# win32-thread variant has no std::mutex) against the Windows dependencies that
# script/windows-deps builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_sopa_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_sopa_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_sopa_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_sopa_triplet}-windres)
set(CMAKE_AR ${_sopa_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_sopa_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# No link time in the PE headers, so that two builds of one source give the
# same bytes.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
endforeach()

# Hardening, for the program and for every library script/windows-deps builds:
# stack canaries in functions with arrays or address-taken locals (GCC's
# libssp, libssp-0.dll, which ships beside the program) and MinGW-w64's
# fortified string and stdio functions (its headers' _FORTIFY_SOURCE, level 2
# at most). ASLR (high-entropy), DEP and the rest are binutils' defaults for
# PE; script/windows-package checks all of them in the headers.
set(_sopa_hardening "-fstack-protector-strong -D_FORTIFY_SOURCE=2")
# Paths that must not land in the binaries (__FILE__ in Qt's warnings and
# asserts): the dependencies' build folder while script/windows-deps builds
# them, their prefix wherever it lies in the program's build. The names they
# become are the same on every machine.
if(SOPA_WINDOWS_DEPS_BOOTSTRAP)
  if(NOT SOPA_WINDOWS_DEPS_SCRATCH)
    message(FATAL_ERROR "SOPA_WINDOWS_DEPS_SCRATCH: the folder script/windows-deps builds in")
  endif()
  string(APPEND _sopa_hardening " -ffile-prefix-map=${SOPA_WINDOWS_DEPS_SCRATCH}=/windows-deps-build"
         " -ffile-prefix-map=${SOPA_WINDOWS_DEPS}=/windows-deps")
endif()
set(CMAKE_C_FLAGS_INIT "${_sopa_hardening}")
set(CMAKE_CXX_FLAGS_INIT "${_sopa_hardening}")

# Where script/windows-deps left Qt, libzip, GoogleTest, Google Benchmark and
# pugixml: the stable link to the current build, unless told otherwise.
if(NOT SOPA_WINDOWS_DEPS)
  if(DEFINED ENV{SOPA_WINDOWS_DEPS})
    set(SOPA_WINDOWS_DEPS "$ENV{SOPA_WINDOWS_DEPS}")
  elseif(DEFINED ENV{SOPA_CACHE_DIR})
    set(SOPA_WINDOWS_DEPS "$ENV{SOPA_CACHE_DIR}/windows-deps")
  else()
    set(SOPA_WINDOWS_DEPS "$ENV{HOME}/.cache/sopa-de-letras/windows-deps")
  endif()
endif()
# The toolchain file is read again for every try_compile: hand the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SOPA_WINDOWS_DEPS SOPA_WINDOWS_DEPS_BOOTSTRAP
     SOPA_WINDOWS_DEPS_SCRATCH)

if(NOT SOPA_WINDOWS_DEPS_BOOTSTRAP)
  if(NOT EXISTS "${SOPA_WINDOWS_DEPS}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No Windows dependencies at ${SOPA_WINDOWS_DEPS}: "
                        "run script/windows-deps first")
  endif()
  # Resolve the stable link once, so that a later rebuild of the dependencies
  # does not change what an existing build tree links against.
  file(REAL_PATH "${SOPA_WINDOWS_DEPS}" SOPA_WINDOWS_DEPS)
  set(CMAKE_PREFIX_PATH "${SOPA_WINDOWS_DEPS}")
  string(APPEND CMAKE_C_FLAGS_INIT " -ffile-prefix-map=${SOPA_WINDOWS_DEPS}=/windows-deps")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -ffile-prefix-map=${SOPA_WINDOWS_DEPS}=/windows-deps")
endif()
# zlib (libz-mingw-w64-dev) and the MinGW headers live under /usr/<triplet>.
set(CMAKE_FIND_ROOT_PATH "${SOPA_WINDOWS_DEPS}" /usr/${_sopa_triplet})
# Qt's build tools (moc, uic, rcc) run on this machine: Debian's own, which are
# the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
