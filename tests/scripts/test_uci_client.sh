#!/usr/bin/env bash
# The engine under an independent UCI client: the npm library node-uci
# (pinned below) drives it, and chess.js checks every move and line it sends:
# handshake and every option, bad option values, a pondering game (go
# ponder, ponderhit, stop), a MultiPV 3 analysis, searchmoves, and a whole
# game against Stockfish at 10 s + 0.1 s (uci_client.js).
#
# Usage: test_uci_client.sh <program> <source dir> <build dir>
# The libraries are installed by npm into <build dir>/uci-client (git-ignored)
# once. Skipped (a failure under CI) without node, npm, Stockfish or the
# registry.
set -u
script_dir=$(cd "$(dirname "$0")" && pwd)
source "$script_dir/lib.sh"

program=$(realpath "${1:?program}")
build_dir=$(cd "${3:?build dir}" && pwd)
require_tool node nodejs
require_tool npm npm
require_tool /usr/games/stockfish stockfish

readonly NODE_UCI=node-uci@1.3.4
readonly CHESS_JS=chess.js@1.4.0
libs=$build_dir/uci-client
stamp="$libs/installed-$NODE_UCI-$CHESS_JS"
if [[ ! -f $stamp ]]; then
  rm -rf "$libs"
  mkdir -p "$libs"
  if ! npm install --prefix "$libs" --no-audit --no-fund --no-save --loglevel=error "$NODE_UCI" "$CHESS_JS" \
    > "$libs/npm.log" 2>&1; then
    cat "$libs/npm.log"
    skip_test "npm could not install $NODE_UCI and $CHESS_JS"
  fi
  touch "$stamp"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_uci_client.XXXXXX")
trap 'rm -rf "$work"' EXIT
# An empty folder: no configuration, no book, as an interface's engine folder.
cd "$work" || exit 1
NODE_PATH=$libs/node_modules timeout 600 node "$script_dir/uci_client.js" "$program" /usr/games/stockfish
status=$?
exit $((status == 0 ? 0 : 1))
