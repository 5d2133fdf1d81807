# Shared by the browser build's scripted tests (source it after lib.sh):
# build_web BUILD_DIR SOURCE_DIR builds the engine module and the page into
# BUILD_DIR/web once (scripts/web.sh, later only what changed), one test at
# a time. Skips (a failure under CI) without emscripten, node or the book's
# ECO source.
build_web() {
  local build_dir=$1 source_dir=$2
  require_tool emcmake emscripten
  require_tool node nodejs
  require_tool npm npm
  require_tool python3 python3
  require_tool flock util-linux
  [[ -x $build_dir/skerryhollow_504 && -f $build_dir/book/openings.pgn ]] ||
    skip_test "the build has no skerryhollow_504 or no ECO lines for the book (Debian package: scid-data)"
  web_dir=$build_dir/web
  mkdir -p "$web_dir"
  if ! flock "$web_dir/.lock" bash "$source_dir/scripts/web.sh" --native-build "$build_dir" --out "$web_dir" \
    --no-serve > "$web_dir/build.log" 2>&1; then
    cat "$web_dir/build.log"
    echo "FAIL: scripts/web.sh could not build the browser version"
    exit 1
  fi
}
