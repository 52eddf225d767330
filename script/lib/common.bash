# shellcheck shell=bash
# What the project's bash scripts share, sourced by each of them and by the
# Wine runner of the Windows build (cmake/wine-run.in). Sourcing it runs
# nothing and changes no folder: it defines
#   say/fail            messages prefixed with the script's name
#   sopa_root           the repository's root
#   read_project        sopa_version and sopa_title, from the project(...)
#                       line of CMakeLists.txt (script/lib/settings.py)
#   read_host_release   host_id, host_codename, host_version, host_name
#   use_wine PREFIX     the Wine settings of script/lib/wine.env, for PREFIX
#   wine_native_dlls    the DLLs Wine loads as built first (after use_wine)
#   steady_layout CMD   runs a Wine command (wine, wineboot) that starts for sure
#   use_stand_in_opener a desktop opener that starts nothing, first on PATH
#   use_reproducible_build  the umask, time stamp and tools of everything built
#   use_debian_tools    Debian's own tools only, whatever PATH the caller has
#   configure_windows_build BUILD DEPS  the cross build's tree, on the dependencies in DEPS

sopa_script=${0##*/}
sopa_lib=${BASH_SOURCE[0]%/*}
[ "$sopa_lib" != "${BASH_SOURCE[0]}" ] || sopa_lib=.
sopa_root=$(cd "$sopa_lib/../.." && pwd)

# Messages go to standard error, or to the descriptor in say_fd: a script that
# sends its steps' output to logs can keep its progress on the terminal.
say() { echo "$sopa_script: $*" >&"${say_fd:-2}"; }
fail() {
  say "$@"
  exit 1
}

# Debian's own Python reads the settings, whatever python3 comes first on the
# caller's PATH: the published bytes must not depend on it.
sopa_python=/usr/bin/python3

# The version and the title, from script/lib/settings.py, the one reader of
# the project's settings.
# shellcheck disable=SC2034
read_project() {
  local project
  project=$("$sopa_python" -B "$sopa_lib/settings.py" project) || fail "cannot read the project's settings"
  { IFS= read -r sopa_version && IFS= read -r sopa_title; } <<<"$project"
}

# The host's system, read from /etc/os-release in a subshell (the file is
# shell, and names more than these): host_id (debian), host_codename
# (bookworm), host_version (12) and host_name ("Debian GNU/Linux 12
# (bookworm)"), each empty when the file does not name it (the name is then
# "an unknown system"). Sourced, as os-release is shell: script/bootstrap reads
# it before Python is installed. script/lib/settings.py reads it for Python.
# shellcheck disable=SC2034
read_host_release() {
  local release
  release=$(
    # shellcheck source=/dev/null
    . /etc/os-release &&
      printf '%s\n' "${ID:-}" "${VERSION_CODENAME:-}" "${VERSION_ID:-}" "${PRETTY_NAME:-an unknown system}"
  ) || fail "cannot read /etc/os-release"
  { read -r host_id && read -r host_codename && read -r host_version && read -r host_name; } <<<"$release"
}

# Exports the Wine settings of script/lib/wine.env with PREFIX as the Wine
# prefix, as script/lib/settings.py reads them: a WINEDEBUG already set is
# kept, so that a person looking into a failure can ask for Wine's messages;
# DLL overrides already set come after the project's, where Wine lets them
# win. Sets wine_native_dlls too.
use_wine() { # prefix
  local assignments
  assignments=$("$sopa_python" -B "$sopa_lib/settings.py" shell wine "$1") || fail "cannot read the Wine settings"
  eval "$assignments"
}

# The DLLs that script/lib/wine.env has Wine look for as built before its own
# (its WINEDLLOVERRIDES entries of =n,b): one a line, in lower case. After use_wine.
wine_native_dlls() {
  # shellcheck disable=SC2154 # set by use_wine
  printf '%s\n' "${wine_native_dlls[@]}"
}

# Runs CMD (wine, wineboot, ...) through script/lib/steady-layout, which says
# why every Wine program starts so.
steady_layout() { # command...
  "$sopa_root/script/lib/steady-layout" "$@"
}

# Puts the stand-in desktop opener first on PATH: the program's request to open
# its document is taken and no word processor starts.
use_stand_in_opener() {
  export PATH="$sopa_root/script/lib/bin:$PATH"
}

# Puts Debian's own folders alone on PATH: what is published is made with the
# packages script/bootstrap installs, never with a python3, gzip or cmake that
# comes first on a user's PATH (pyenv, /usr/local), which could give other bytes.
use_debian_tools() {
  export PATH=/usr/sbin:/usr/bin:/sbin:/bin
}

# Makes what is built the same whoever builds it: Debian's tools, files made
# with the same modes whatever the caller's umask, and one time that every
# built file carries (SOURCE_DATE_EPOCH) unless the caller set it: the last
# commit's time, or in a copy of the sources without Git's history, the date
# of the newest entry of packaging/changelog.
use_reproducible_build() {
  use_debian_tools
  umask 022
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if command -v git >/dev/null && git -C "$sopa_root" rev-parse --git-dir >/dev/null 2>&1; then
      # Checked here: an empty time would only fail later, far from its cause.
      SOURCE_DATE_EPOCH=$(git -C "$sopa_root" log -1 --format=%ct) || SOURCE_DATE_EPOCH=
      [ -n "$SOURCE_DATE_EPOCH" ] || fail "git cannot read the last commit's time in $sopa_root"
    else
      local released
      released=$(sed -n 's/^ -- .*>  //p' "$sopa_root/packaging/changelog" | head -n 1)
      SOURCE_DATE_EPOCH=$(date -d "$released" +%s) || fail "no date in packaging/changelog"
    fi
  fi
  export SOURCE_DATE_EPOCH
}

# Configures the cross build's tree BUILD (windows-cross preset) on the
# Windows dependencies in DEPS. CMake keeps where it found Qt and the rest in
# the tree's cache, so a tree made on dependencies since rebuilt is made
# afresh, not left on the old ones.
configure_windows_build() { # build deps
  local fresh=()
  if [ -f "$1/CMakeCache.txt" ] &&
    ! grep -qxF "Qt6_DIR:PATH=$2/lib/cmake/Qt6" "$1/CMakeCache.txt"; then
    say "the dependencies are now $2: configuring $1 afresh"
    fresh=(--fresh)
  fi
  cmake --preset windows-cross -B "$1" "${fresh[@]}" -DSOPA_WINDOWS_DEPS="$2"
}
