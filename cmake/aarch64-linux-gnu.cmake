# Debian arm64 from a Debian amd64 machine: Debian's cross compilers
# (crossbuild-essential-arm64), the arm64 libraries that multiarch installs
# beside the machine's own (dpkg --add-architecture arm64; qt6-base-dev:arm64
# ...), and the machine's own Qt tools (moc, rcc, uic), which run here. The
# test programs run under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The machine's pkg-config, reading the arm64 libraries' files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
# Qt's tools are the machine's own, found through its CMake packages.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# The Debian architecture of what is built: its hardening flags (dpkg-buildflags)
# and its package (CPack).
set(SOPA_DEBIAN_ARCH arm64)
