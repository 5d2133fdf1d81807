#!/usr/bin/env bash
# The browser build of the engine under node: its --bench signature is the
# native 5.04 program's, at no less than half the native nodes per second,
# and a scripted UCI session through the worker's input queue answers line
# for line as the native driver does (timing fields aside).
#
# Usage: test_web_engine.sh <program> <source dir> <build dir>
set -u
script_dir=$(cd "$(dirname "$0")" && pwd)
source "$script_dir/lib.sh"
source "$script_dir/web_lib.sh"

source_dir=$(cd "${2:?source dir}" && pwd)
build_dir=$(cd "${3:?build dir}" && pwd)
build_web "$build_dir" "$source_dir"
native=$build_dir/skerryhollow_504
engine=$build_dir/web/engine

work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_web_engine.XXXXXX")
trap 'rm -rf "$work"' EXIT
# An empty folder: neither program finds a configuration or a book.
cd "$work" || exit 1
failures=0

# Signature and speed, each program twice, the faster run of each counted
# (a loaded machine slows one run, rarely both).
for run in 1 2; do
  "$native" --bench > "native$run.txt"
  node "$engine/skerryhollow-engine.js" --bench > "web$run.txt"
done
signature() { tail -n 1 "$1" | awk '{print $3}'; }
nps() { awk '$1 == "total" {print $4}' "$1"; }
check "the native 5.04 signature is 36089794" test "$(signature native1.txt)" = 36089794
check "the browser build's --bench signature is the native one" test "$(signature web1.txt)" = "$(signature native1.txt)"
# Every position's depth, nodes and best move, timing aside.
table() { awk 'NF == 6 && $2 ~ /^[0-9]+$/ {print $1, $2, $3, $6} $1 == "total" {print $1, $2}' "$1"; }
check "every position searches the same nodes to the same move" cmp -s <(table native1.txt) <(table web1.txt)
best_native=$(printf '%s\n' "$(nps native1.txt)" "$(nps native2.txt)" | sort -n | tail -n 1)
best_web=$(printf '%s\n' "$(nps web1.txt)" "$(nps web2.txt)" | sort -n | tail -n 1)
echo "nodes per second: native $best_native, browser build under node $best_web"
check "the browser build searches at least half as fast as the native program" \
  test $((best_web * 2)) -ge "$best_native"

# The same UCI session against both.
check "the native session" node "$script_dir/web_uci_session.js" native.session "$native"
check "the browser build's session" node "$script_dir/web_uci_session.js" web.session node "$engine/uci-node.js"
if ! diff native.session web.session > session.diff; then
  head -n 40 session.diff
  check "the sessions agree line for line" false
else
  check "the sessions agree line for line" true
fi

((failures == 0)) || exit 1
exit 0
