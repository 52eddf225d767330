# shellcheck shell=bash
# The Wine prefix of the Windows tests, sourced (after common.bash) by
# script/windows-test and by the build's Wine runner (cmake/wine-run.in):
#   make_prefix PREFIX  makes PREFIX a prefix fit for the tests (once), starts
#                       its shared wineserver, and exports its Wine settings
#   stop_prefix PREFIX  stops PREFIX's wineserver and its programs
#
# The prefix: 64-bit, no Mono or Gecko (nothing here needs them, and their
# installers would wait for a click), and Wine's graphics driver "null", so
# that a window test never waits for a display. One wineserver that stays up
# serves every test program, so that parallel ctest does not race to start it.

# The Wine settings for PREFIX, with no display: the tests never need one.
wine_test_environment() { # prefix
  use_wine "$1"
  unset DISPLAY WAYLAND_DISPLAY
}

# Keeps the server up this long after its last program ends: long enough to
# bridge the gaps of a test run, short enough that none is left behind for long
# when a run is cut off.
wine_linger=${SOPA_WINESERVER_LINGER:-60}

make_prefix() { # prefix
  local prefix=$1
  mkdir -p "$(dirname "$prefix")"
  wine_test_environment "$prefix"
  (
    set -e
    # One maker at a time: ctest starts many test programs at once. Wine's
    # programs and its server must not inherit the lock (9>&-), or the server
    # would hold it for as long as it runs.
    flock 9
    if [ ! -f "$prefix/.sopa-ready" ]; then
      # A server of an older, half-made prefix would keep its settings.
      wineserver -k 9>&- 2>/dev/null || true
      rm -rf "$prefix"
      started=$(date +%s)
      steady_layout wineboot --init >"$prefix.log" 2>&1 9>&-
      steady_layout wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$prefix.log" 2>&1 9>&-
      # Restart so that no program of the old server runs with another driver.
      wineserver -k 9>&- 2>/dev/null || true
      wineserver -w 9>&-
      touch "$prefix/.sopa-ready"
      say "Wine prefix $prefix made in $(($(date +%s) - started)) s"
    fi
    # Windows has none of the shipped DLLs in System32, where Wine keeps a
    # stand-in for each of its own (zlib1.dll). Searched before PATH, the
    # stand-in would end the search for the built one that wine.env asks for
    # first, and bring in Wine's. Removed on every start: Wine lays them again
    # when it updates the prefix.
    while read -r dll; do
      rm -f "$prefix/drive_c/windows/system32/$dll.dll"
    done < <(wine_native_dlls)
    # Starts the shared server unless it runs already (then it fails), and
    # then Wine's services, so that no test program pays for them or becomes
    # their parent. None of them may keep the caller's output open.
    if wineserver -p"$wine_linger" </dev/null >/dev/null 2>&1 9>&-; then
      steady_layout wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$prefix.lock"
}

stop_prefix() { # prefix
  [ -d "$1" ] || return 0
  wine_test_environment "$1"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
