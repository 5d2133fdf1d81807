#!/usr/bin/env bash
# Installation: cmake --install into a fresh prefix puts the program, its
# book, the man page, the xboard engine list entry and the licence in place;
# the installed program, started from an empty folder under /tmp, finds and
# plays its book, also after the whole prefix has been moved elsewhere.
#
# Usage: test_install.sh <program> <source dir> <build dir>
# Skipped (a failure under CI) when the build has no default book (scid-data missing).
set -u
source "$(dirname "$0")/lib.sh"

build_dir=$(cd "${3:?build dir}" && pwd)
if [[ ! -f $build_dir/iccf10k.skb ]]; then
  skip_test "the build has no default opening book (install scid-data and configure again)"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_install.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0

prefix=$work/prefix
if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL cmake --install"
  exit 1
fi

check "program installed" test -x "$prefix/bin/skerryhollow"
check "book installed, the build's own" cmp -s "$build_dir/iccf10k.skb" "$prefix/share/skerryhollow/iccf10k.skb"
check "man page in section 6" grep -q '^\.TH SKERRYHOLLOW 6' "$prefix/share/man/man6/skerryhollow.6"
check "licence installed" grep -q 'GNU GENERAL PUBLIC LICENSE' "$prefix/share/doc/skerryhollow/LICENSE"
# xboard's own engine lists: the "plugin spec" line, the command, the variants.
check "xboard engine list entry" cmp -s <(printf 'plugin spec 0.0\nskerryhollow\nchess\n') \
  "$prefix/share/games/plugins/xboard/skerryhollow.eng"
check "... and its UCI entry, which xboard starts through polyglot" cmp -s \
  <(printf 'plugin spec 0.0\nskerryhollow\nchess\n') "$prefix/share/games/plugins/uci/skerryhollow.eng"

# start <program> <dir>: one computer move from the initial position.
start() {
  (cd "$2" && printf 'on\nexit\n' | timeout 60 "$1" 2>&1)
}
plays_its_book() {  # output file
  grep -q '^Opening book iccf10k.skb loaded!$' "$1" &&
    grep -q 'Choosing move [0-9]* from [0-9]* possible moves in book\.$' "$1" &&
    grep -Eq "^Computer's move: [a-h][1-8][a-h][1-8]$" "$1"
}

empty=$(mktemp -d /tmp/skerry_empty.XXXXXX)
start "$prefix/bin/skerryhollow" "$empty" >"$work/installed.txt"
check "installed program run from $empty finds and plays its book" plays_its_book "$work/installed.txt"
check "... and reads no configuration" grep -q '^No skerryhollow_5_00.ini file found' "$work/installed.txt"

# The whole installation moved: the data folder is found from the program.
mv "$prefix" "$work/moved"
start "$work/moved/bin/skerryhollow" "$empty" >"$work/moved.txt"
check "moved installation still finds its book" plays_its_book "$work/moved.txt"

# A configuration in the current folder still comes first.
printf '#OPENING_BOOK_FILENAME other.skb\n' >"$empty/skerryhollow_5_00.ini"
(cd "$empty" && printf 'exit\n' | timeout 60 "$work/moved/bin/skerryhollow" >"$work/configured.txt" 2>&1)
check "the current folder's configuration is read" grep -q '^Book file other.skb not found\.$' "$work/configured.txt"
rm -rf "$empty"

echo "install: $failures failure(s)"
((failures == 0))
