# shellcheck shell=bash
# The Debian package and the tests for an architecture other than the host's
# (arm64), cross-built with Debian's multiarch in a brand-new amd64 root of the
# release (script/lib/debian-root; script/bootstrap arm64 adds arm64 to its
# dpkg and installs Debian's cross compilers and the :arm64 libraries, the
# machine itself is left as it was). Sourced (it sources common.bash) by
# script/package deb --arch ARCH and script/lib/test-arch, in the repository's
# top folder:
#   package_deb_for_arch ARCH SUITE   builds the package of ARCH for SUITE
#                                     (bookworm, trixie, or empty for the host's
#                                     release) and prints its path:
#                                     build/package-SUITE-ARCH/sopa-de-letras_<version>~deb<N>_ARCH.deb
#   test_arch ARCH SUITE              builds the dev-ARCH preset there and runs
#                                     its tests as ARCH programs under
#                                     qemu-user-static
#   cross_package_here ARCH           the package's build itself, on a machine
#                                     that has ARCH's libraries (the root)
#
# Cross-building takes a fifth of the time of building in an arm64 root under
# emulation, where the compiler itself is emulated.
# shellcheck source=script/lib/common.bash
source "${BASH_SOURCE[0]%/*}/common.bash"

# The architectures that have a cross route, checked before a root is made.
cross_arch_known() { # arch
  [ "$1" = arm64 ] || fail "no cross route to $1 (arm64 only)"
}

cross_suite() { # suite
  if [ -n "$1" ]; then
    echo "$1"
  else
    read_host_release
    echo "$host_codename"
  fi
}

package_deb_for_arch() { # arch suite
  local arch=$1 suite out
  cross_arch_known "$arch"
  suite=$(cross_suite "$2")
  out=build/package-$suite-$arch
  rm -rf "$out"
  mkdir -p "$out"
  # shellcheck disable=SC2016 # expanded in the root
  # A root prepared once with script/bootstrap ARCH (script/lib/debian-root --prepared).
  script/lib/debian-root --suite "$suite" --prepared "$arch" --bind "$sopa_root/$out:/output" -- \
    bash -c 'source script/lib/common.bash && source script/lib/deb-arch.bash &&
             deb=$(cross_package_here "$1") && cp "$deb" "$(dirname "$deb")/SHA256SUMS" /output/' \
    sh "$arch" >&2 || fail "could not cross-build the $arch package in a brand-new $suite root"
  ls "$out"/*.deb
}

cross_package_here() { # arch
  local arch=$1
  cross_arch_known "$arch"
  "$sopa_root/script/bootstrap" "$arch" >&2
  use_reproducible_build
  cd "$sopa_root" || return
  cmake --preset "package-$arch" >/dev/null
  cmake --build --preset "package-$arch" -j "${SOPA_JOBS:-$(nproc)}" >&2
  rm -f "build/package-$arch"/*.deb
  # dpkg-shlibdeps reads the program's libraries, and their packages' names,
  # as the target architecture's.
  DEB_HOST_ARCH=$arch cpack --preset "package-$arch" >&2
  (cd "build/package-$arch" && sha256sum -- *.deb >SHA256SUMS)
  ls "$sopa_root/build/package-$arch"/*.deb
}

test_arch() { # arch suite
  local arch=$1 suite
  cross_arch_known "$arch"
  suite=$(cross_suite "$2")
  # The tests start programs of their own (the saving program, the window):
  # those run through binfmt_misc, not the CTest emulator.
  # shellcheck disable=SC2016 # expanded in the root
  script/lib/debian-root --suite "$suite" --emulate "$arch" --prepared "$arch-tests" -- bash -c '
    set -e
    script/bootstrap "$1-tests" >&2
    cmake --preset "dev-$1" >/dev/null
    cmake --build --preset "dev-$1" -j "$2"
    ctest --preset "dev-$1" -j "$2"' sh "$arch" "${SOPA_JOBS:-$(nproc)}" ||
    fail "the $arch build or its tests failed in a brand-new $suite root"
}
