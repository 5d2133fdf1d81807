#!/usr/bin/env bash
# Builds the browser version (the engine in WebAssembly, the page in web/)
# and serves it on 127.0.0.1, printing the address.
#
#   bash scripts/web.sh [--port N] [--out DIR] [--native-build DIR] [--no-serve]
#
# --out           where to build (default build-web): DIR/engine is the
#                 emscripten build, DIR/site the folder served
# --native-build  a native build folder with skerryhollow_504 and the ECO
#                 lines as PGN (book/openings.pgn), for the opening book;
#                 without it one is made in DIR/native
# --no-serve      build only
#
# Needs Debian's emscripten, node with npm (the page's packages come from
# the npm registry through package-lock.json) and scid-data for the book.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-web
native=
port=8033
serve=1
while (($# > 0)); do
  case $1 in
    --port) port=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --native-build) native=$2; shift 2 ;;
    --no-serve) serve=0; shift ;;
    *) echo "web.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
((jobs > 6)) && jobs=6

for tool in emcmake node npm python3; do
  command -v "$tool" > /dev/null || { echo "web.sh: $tool is not installed (bash scripts/install-deps.sh)" >&2; exit 1; }
done
# emscripten's own scripts run on node and load Debian's node modules
# (acorn and the like), which a node from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# The native program compiles the opening book.
if [[ -z $native ]]; then
  native=$out/native
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DSKERRY_EDITION=504 \
    -DSKERRY_BUILD_TESTS=OFF -DSKERRY_BUILD_BENCH=OFF > /dev/null
  cmake --build "$native" -j"$jobs" --target skerry_book > /dev/null
fi
program=$native/skerryhollow_504
pgn=$native/book/openings.pgn
if [[ ! -x $program || ! -f $pgn ]]; then
  echo "web.sh: $native has no skerryhollow_504 or book/openings.pgn (is scid-data installed?)" >&2
  exit 1
fi

# The engine module, built once and then only as its sources change.
if [[ ! -f $out/engine/CMakeCache.txt ]]; then
  if ! emcmake cmake -S "$root" -B "$out/engine" -DCMAKE_BUILD_TYPE=Release -DSKERRY_WERROR=ON \
    -DSKERRY_BUILD_BENCH=OFF -DSKERRY_BUILD_BOOK=OFF > "$out/engine-configure.log" 2>&1; then
    cat "$out/engine-configure.log" >&2
    rm -f "$out/engine/CMakeCache.txt"
    exit 1
  fi
fi
cmake --build "$out/engine" -j"$jobs" --target skerry_web > /dev/null

# The page's packages, as package-lock.json fixes them.
web=$root/web
if [[ ! -f $web/node_modules/.package-lock.json || $web/package-lock.json -nt $web/node_modules/.package-lock.json ]]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi

# The served folder: the page, the packages' browser files, the engine.
site=$out/site
rm -rf "$site"
mkdir -p "$site/engine" "$site/vendor/cm-chessboard" "$site/vendor/chess.js"
cp "$web/index.html" "$web/app.js" "$web/style.css" "$site/"
cp -r "$web/node_modules/cm-chessboard/src" "$web/node_modules/cm-chessboard/assets" \
  "$web/node_modules/cm-chessboard/LICENSE" "$site/vendor/cm-chessboard/"
cp "$web/node_modules/chess.js/dist/esm/chess.js" "$web/node_modules/chess.js/LICENSE" "$site/vendor/chess.js/"
for f in skerryhollow-engine.js skerryhollow-engine.wasm skerry-worker.js engine-thread.js input-queue.js; do
  cp "$out/engine/$f" "$site/engine/"
done
# The opening book: the same ECO lines as iccf10k.skb, as a Polyglot book
# holding every move of them (--min-game 1), read through BookFile.
"$program" --makebook "$pgn" "$site/engine/book.bin" 20 --min-game 1 > "$out/book.log"
tail -n 1 "$out/book.log"

echo "Built $site"
if ((serve)); then
  exec python3 "$root/scripts/web-server.py" "$site" --port "$port"
fi
