# Shared by the scripted tests (source it; it runs nothing by itself).
#
# A scripted test that cannot run for want of a tool or a file reports it
# through skip_test. On a developer's machine that is a skip (exit 77, which
# CTest shows as "Skipped") with one line naming what is missing. Under CI
# (CI=true) everything the tests need is installed by scripts/install-deps.sh,
# so a missing piece is a broken set-up and the test fails instead: a green
# run must never hide a test that did not run.

# skip_test REASON...: ends the script, skipped here or failed under CI.
skip_test() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $* (a skip is a failure under CI)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# require_tool COMMAND [PACKAGE]: skip_test unless COMMAND is on the PATH
# (or, given as a path, is an executable file).
require_tool() {
  local tool=$1 package=${2:-}
  if [[ $tool == */* ]]; then
    [[ -x $tool ]] && return 0
  elif command -v "$tool" > /dev/null 2>&1; then
    return 0
  fi
  skip_test "$tool is not installed${package:+ (Debian package: $package)}"
}

# pass_on_status STATUS: for a script that hands the work to another one,
# which has printed its own line naming what is missing: exits with STATUS,
# except that under CI the skip code becomes a failure.
pass_on_status() {
  if [[ $1 -eq 77 && ${CI:-} == true ]]; then
    echo "FAIL: the step above was skipped (a skip is a failure under CI)"
    exit 1
  fi
  exit "$1"
}

# check DESCRIPTION COMMAND...: runs COMMAND, prints "ok" or "FAIL" with the
# description and counts the failures in the caller's `failures`.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}
