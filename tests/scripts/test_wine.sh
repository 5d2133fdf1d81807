#!/usr/bin/env bash
# The Windows deliverable under wine: cross-compiles skerryhollow.exe with
# mingw-w64, checks that it is a standalone console program, and runs it
# under wine on console, xboard and opening-book sessions. Every session is
# compared with its expected transcript in tests/fixtures/wine/ and with what
# the Linux build of the same edition prints for the same input, once the
# exe's CRLF line ends are turned into LF. The release zip that
# scripts/build-windows.sh makes is unpacked and run from another folder: it
# finds and plays its book, which is the Linux 5.05 build's byte for byte.
#
# Usage: bash test_wine.sh <linux program> <source dir> <build dir>
# Exit status: 0 all checks passed, 1 a check failed, 77 skipped (no
# mingw-w64 compiler or no wine; a failure under CI).
set -u
source "$(dirname "$0")/lib.sh"

if (($# != 3)); then
  echo "usage: $0 <linux program> <source dir> <build dir>" >&2
  exit 2
fi
src=$(cd "$2" && pwd)
build=$(cd "$3" && pwd)
fixtures=$src/tests/fixtures/wine

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
mingw=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
require_tool "$mingw" g++-mingw-w64-x86-64
require_tool "$objdump" g++-mingw-w64-x86-64
require_tool "$wine" wine64

# The cross-check needs the Linux build of the Windows edition; a build with
# tests has both editions, whichever one is the deliverable.
linux505=$build/skerryhollow_505
if [[ ! -x $linux505 && $(basename "$1") == skerryhollow_505 ]]; then
  linux505=$1
fi
if [[ ! -x $linux505 ]]; then
  echo "FAIL: the Linux 5.05 program $linux505 is missing (build the tree first)"
  exit 1
fi

checks=0
failures=0
pass() {
  checks=$((checks + 1))
  echo "ok    $1"
}
fail() {
  checks=$((checks + 1))
  failures=$((failures + 1))
  echo "FAIL  $1"
}
# Compares two files; on a difference shows the start of the diff.
same() {
  local label=$1 expected=$2 actual=$3
  if cmp -s "$expected" "$actual"; then
    pass "$label"
  else
    fail "$label"
    diff -u --label expected --label actual "$expected" "$actual" | head -40
  fi
}

# ---- Build ------------------------------------------------------------------
# The release script: the exe, and the zip with the book that a native 5.05
# build compiles. cmake rebuilds only what changed, so a second run costs
# next to nothing.
winbuild=$build/windows
exe=$winbuild/skerryhollow.exe
zip=$winbuild/skerryhollow-5.05-win64.zip
rm -f "$zip"
if SKERRY_JOBS=4 bash "$src/scripts/build-windows.sh" "$winbuild" -DSKERRY_WERROR=ON \
    >"$build/windows-build.log" 2>&1; then
  pass "cross build of $exe without warnings"
else
  fail "cross build (see $build/windows-build.log)"
  grep -E 'error|warning' "$build/windows-build.log" | head -20
  exit 1
fi

# ---- A standalone console program -------------------------------------------
headers=$("$objdump" -p "$exe")
if grep -q 'file format pei-x86-64' <<<"$headers"; then
  pass "64-bit Windows executable"
else
  fail "64-bit Windows executable: $(grep -m1 'file format' <<<"$headers")"
fi
if grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' <<<"$headers"; then
  pass "console subsystem"
else
  fail "console subsystem: $(grep -m1 '^Subsystem' <<<"$headers")"
fi
# Only DLLs that come with Windows itself; the C++ runtime, libgcc and
# winpthreads must be linked in.
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr -d '\r')
foreign=$(grep -Eiv '^(kernel32|msvcrt|ucrtbase|advapi32|user32|ws2_32|shell32|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$dlls")
if [[ -n $dlls && -z $foreign ]]; then
  pass "imports only system DLLs: $(tr '\n' ' ' <<<"$dlls")"
else
  fail "imports non-system DLLs: $(tr '\n' ' ' <<<"$foreign")"
fi

# ---- Running under wine -----------------------------------------------------
# One prefix for every run of this script; creating it takes a few seconds.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "creating the wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
fi

work=$build/wine-sessions
rm -rf "$work"
mkdir -p "$work"

# run <program: win|linux> <dir> <input file>: runs the program in <dir> with
# the input and leaves its output, LF line ends, in <dir>/stdout.txt and its
# exit status in <dir>/status.
run() {
  local kind=$1 dir=$2 input=$3 status
  if [[ $kind == win ]]; then
    (cd "$dir" && timeout 120 "$wine" "$exe" <"$input" >stdout.raw 2>stderr.txt)
  else
    (cd "$dir" && timeout 60 "$linux505" <"$input" >stdout.raw 2>stderr.txt)
  fi
  status=$?
  echo "$status" >"$dir/status"
  sed 's/\r$//' "$dir/stdout.raw" >"$dir/stdout.txt"
}

# Timing and the book's random choice are the only parts of a transcript
# that may differ from run to run: xboard thinking lines keep ply, score and
# nodes but lose their time, "Book" and the compiler's summary lose their
# seconds, perft loses its speed, and a book choice among several records
# loses its number.
mask() {
  sed -E \
    -e 's/^(Nodes searched: [0-9]+) \(.*\)$/\1 (T)/' \
    -e 's/^([0-9]+ -?[0-9]+ )[0-9]+( [0-9]+( [a-h][1-8][a-h][1-8][nbrq]?)*)$/\1T\2/' \
    -e 's/^Book +[-+.e0-9]+$/Book T/' \
    -e 's/^(Successfully parsed [0-9]+ games in ).+( seconds\.)$/\1T\2/' \
    -e 's/(^|> )Choosing move [0-9]+ from ([2-9]|[1-9][0-9]+) possible moves in book\.$/\1Choosing move K from \2 possible moves in book./' \
    "$1"
}

# session <name> <input file> <win input file>: runs both programs in fresh
# directories under $work/<name>/{win,linux} (files already placed there
# stay) and checks exit status, line ends, the expected transcript
# <name>.out and the agreement of the two programs.
session() {
  local name=$1 input=$2 wininput=$3 d
  for d in win linux; do
    mkdir -p "$work/$name/$d"
  done
  run win "$work/$name/win" "$wininput"
  run linux "$work/$name/linux" "$input"
  for d in win linux; do
    mask "$work/$name/$d/stdout.txt" >"$work/$name/$d/masked.txt"
  done
  local st
  st=$(cat "$work/$name/win/status")
  if [[ $st == 0 ]]; then
    pass "$name: exe ends with status 0"
  else
    fail "$name: exe ends with status $st"
    head -5 "$work/$name/win/stderr.txt"
  fi
  st=$(cat "$work/$name/linux/status")
  if [[ $st != 0 ]]; then
    fail "$name: Linux 5.05 build ends with status $st"
    head -5 "$work/$name/linux/stderr.txt"
  fi
  # Text-mode output turns each \n into \r\n; a \r left over after that
  # means a line end was written as \r\n by the program itself.
  if grep -q $'\r' "$work/$name/win/stdout.txt"; then
    fail "$name: stray carriage returns in the exe's output"
  else
    pass "$name: exe line ends are clean CRLF/LF"
  fi
  same "$name: exe transcript matches $name.out" "$fixtures/$name.out" "$work/$name/win/masked.txt"
  same "$name: exe and Linux 5.05 build print the same" "$work/$name/linux/masked.txt" "$work/$name/win/masked.txt"
}

crlf() { sed 's/$/\r/' "$1" >"$2"; }

# 1. Console shell: banner, help, diagram, keys, move lists, evaluation,
# coordinate and SAN moves, take-backs, position editing.
session console "$fixtures/console.in" "$fixtures/console.in"

# 2. xboard protocol, with the CRLF line ends a Windows interface sends.
crlf "$fixtures/xboard.in" "$work/xboard.crlf.in"
session xboard "$fixtures/xboard.in" "$work/xboard.crlf.in"

# 3. Book compiled by the exe from a PGN file, LF and CRLF variants, and by
# the Linux build; then played from at the next start.
for d in win linux; do
  mkdir -p "$work/makebook/$d"
  cp "$fixtures/book.pgn" "$work/makebook/$d/book.pgn"
  crlf "$fixtures/book.pgn" "$work/makebook/$d/book_crlf.pgn"
done
session makebook "$fixtures/makebook.in" "$fixtures/makebook.in"

winbook=$work/makebook/win/book.skb
linuxbook=$work/makebook/linux/book.skb
records=$(wc -l <"$fixtures/book.records")
if [[ -f $winbook && -f $linuxbook ]]; then
  same "book: exe's book is byte-identical to the Linux 5.05 build's" "$linuxbook" "$winbook"
  same "book: exe's book from CRLF PGN is byte-identical too" "$linuxbook" "$work/makebook/win/book_crlf.skb"
  if [[ $(head -c 23 "$winbook") == "[Book IO Version: 3.00]" ]]; then
    pass "book: 23-byte version header"
  else
    fail "book: header is '$(head -c 23 "$winbook" | od -An -c | tr -s ' ')'"
  fi
  size=$(stat -c %s "$winbook")
  if ((size == 23 + 16 * records)); then
    pass "book: $records records of 16 bytes ($size bytes)"
  else
    fail "book: $size bytes, expected $((23 + 16 * records))"
  fi
  # Each record as its key and its move id (the reserved word is zero, so the
  # second 64-bit number is the id itself).
  od -An -v -j23 -w16 -tu8 "$winbook" | awk '{ print $1, $2 }' >"$work/makebook/win/records.txt"
  same "book: records (position key, move id) as expected" "$fixtures/book.records" "$work/makebook/win/records.txt"
else
  fail "book: the exe or the Linux build wrote no book.skb"
fi
if [[ -e $work/makebook/win/missing.skb || -e $work/makebook/linux/missing.skb ]]; then
  fail "book: a missing PGN file left a book file behind"
else
  pass "book: a missing PGN file leaves no book file"
fi

for d in win linux; do
  mkdir -p "$work/bookplay/$d"
  cp "$fixtures/bookplay.ini" "$work/bookplay/$d/skerryhollow_5_00.ini"
done
[[ -f $winbook ]] && cp "$winbook" "$work/bookplay/win/book.skb"
[[ -f $linuxbook ]] && cp "$linuxbook" "$work/bookplay/linux/book.skb"
session bookplay "$fixtures/bookplay.in" "$fixtures/bookplay.in"
# The masked choice numbers must still lie within their counts.
bad=$(cat "$work"/bookplay/*/stdout.txt | sed -n 's/.*Choosing move \([0-9]*\) from \([0-9]*\) .*/\1 \2/p' |
  awk '$1 < 1 || $1 > $2')
if [[ -z $bad ]]; then
  pass "bookplay: every book choice lies within its count"
else
  fail "bookplay: book choice out of range: $bad"
fi

# ---- The release zip ----------------------------------------------------------
# Unpacked into a fresh folder and started from another one, the exe finds its
# configuration and book beside itself and plays from the book; the book is
# the Linux 5.05 build's, byte for byte.
linuxbook=$build/book/505/iccf10k.skb
if [[ ! -f $zip ]]; then
  if grep -q 'no opening book' "$build/windows-build.log"; then
    echo "skipped: the release zip (no opening book: scid-data is missing)"
  else
    fail "zip: build-windows.sh made no $zip"
  fi
else
  unpacked=$work/zip/unpacked
  mkdir -p "$unpacked" "$work/zip/elsewhere"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  folder=$unpacked/skerryhollow-5.05-win64
  listing=$(cd "$folder" 2>/dev/null && LC_ALL=C ls | tr '\n' ' ')
  if [[ $listing == "LICENSE.txt README.txt iccf10k.skb skerryhollow.exe skerryhollow_5_00.ini " ]]; then
    pass "zip: one folder with exe, book, ini, README and licence"
  else
    fail "zip: unexpected contents: $listing"
  fi
  if [[ -f $linuxbook ]]; then
    same "zip: its book is the Linux 5.05 build's, byte for byte" "$linuxbook" "$folder/iccf10k.skb"
  else
    fail "zip: no Linux 5.05 book at $linuxbook to compare with (build with tests)"
  fi
  printf 'on\nbookmoves\nexit\n' >"$work/zip/input"
  (cd "$work/zip/elsewhere" && timeout 120 "$wine" "$folder/skerryhollow.exe" <"$work/zip/input" >stdout.raw 2>stderr.txt)
  echo $? >"$work/zip/elsewhere/status"
  sed 's/\r$//' "$work/zip/elsewhere/stdout.raw" >"$work/zip/elsewhere/stdout.txt"
  out=$work/zip/elsewhere/stdout.txt
  if [[ $(cat "$work/zip/elsewhere/status") == 0 ]] &&
     grep -q '^skerryhollow_5_00.ini found. Loading engine attributes.$' "$out" &&
     grep -q '^Opening book iccf10k.skb loaded!$' "$out"; then
    pass "zip: run from another folder, the exe reads its ini and loads its book"
  else
    fail "zip: run from another folder: $(grep -m3 -e 'ini' -e '[Bb]ook' "$out" | tr '\n' '|')"
  fi
  if grep -q 'Choosing move [0-9]* from [0-9]* possible moves in book\.$' "$out" &&
     grep -Eq "^Computer's move: [a-h][1-8][a-h][1-8]$" "$out"; then
    pass "zip: the exe plays its first move from the book"
  else
    fail "zip: no book move: $(grep -m1 "Computer's move" "$out")"
  fi
fi

# Let this prefix's wine server go before the test ends, so that nothing of
# the run outlives it.
timeout 30 "$wineserver" -w >/dev/null 2>&1

echo "wine: $checks checks, $failures failed (sessions in $work)"
((failures == 0))
