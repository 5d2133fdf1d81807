#!/usr/bin/env bash
# The web page in headless Chromium (Debian's chromium, driven by
# puppeteer-core from web/package-lock.json, with no browser download):
# web/test/page.test.js plays, takes back, exports and imports PGN and FEN,
# and analyses against the engine in WebAssembly.
#
# Usage: test_web_page.sh <program> <source dir> <build dir>
set -u
script_dir=$(cd "$(dirname "$0")" && pwd)
source "$script_dir/lib.sh"
source "$script_dir/web_lib.sh"

source_dir=$(cd "${2:?source dir}" && pwd)
build_dir=$(cd "${3:?build dir}" && pwd)
if [[ -z ${CHROMIUM:-} ]]; then
  CHROMIUM=$(command -v chromium || command -v chromium-browser) || skip_test "chromium is not installed (Debian package: chromium)"
  export CHROMIUM
fi
build_web "$build_dir" "$source_dir"

node "$source_dir/web/test/page.test.js" "$build_dir/web/site" "$source_dir/scripts/web-server.py"
