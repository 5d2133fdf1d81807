#!/usr/bin/env bash
# The Debian package: scripts/build-deb.sh builds it (lintian without
# errors), apt-get installs it, the installed program is on the PATH, finds
# its book from any folder, speaks UCI and plays under xboard started by its
# name, and apt-get remove takes every file away again.
#
# Usage: test_deb.sh <program> <source dir> <build dir>
# Needs root (or sudo without a password), the packaging tools and scid-data;
# skipped (a failure under CI) without them. A skerryhollow package installed
# before the test is left alone: the test is skipped then.
set -u
source "$(dirname "$0")/lib.sh"

source_dir=$(cd "${2:?source dir}" && pwd)
require_tool dpkg-buildpackage dpkg-dev
require_tool dh debhelper
require_tool lintian lintian
require_tool apt-get apt
require_tool xvfb-run xvfb
require_tool xauth xauth
require_tool /usr/games/xboard xboard
require_tool /usr/games/hoichess hoichess
if [[ ! -f /usr/share/scid/data/scid.eco ]]; then
  skip_test "scid-data is not installed: the package's book cannot be built"
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  if ! sudo -n true 2> /dev/null; then
    skip_test "installing a package needs root or sudo without a password"
  fi
  SUDO="sudo -n"
fi
if dpkg -s skerryhollow > /dev/null 2>&1; then
  skip_test "a skerryhollow package is installed already; remove it to run this test"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_deb_test.XXXXXX")
installed=0
cleanup() {
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq skerryhollow > /dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

if ! bash "$source_dir/scripts/build-deb.sh" "$work/out" > "$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "FAIL scripts/build-deb.sh"
  exit 1
fi
debs=("$work"/out/skerryhollow_*_amd64.deb)
check "one package named skerryhollow_<version>_amd64.deb" test ${#debs[@]} -eq 1 -a -f "${debs[0]}"
deb=${debs[0]}
check "lintian reports no errors" bash -c "! grep -q '^E:' '$work/out/lintian.txt'"
grep -E '^[EWI]:' "$work/out/lintian.txt" | sed 's/^/     lintian: /'

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/games/skerryhollow ./usr/bin/skerryhollow ./usr/share/skerryhollow/iccf10k.skb \
  ./usr/share/man/man6/skerryhollow.6.gz ./usr/share/games/plugins/xboard/skerryhollow.eng \
  ./usr/share/games/plugins/uci/skerryhollow.eng \
  ./usr/share/doc/skerryhollow/copyright; do
  check "package holds $f" grep -qx -- "$f" <<< "$contents"
done

if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" > "$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL apt-get install $deb"
  exit 1
fi
installed=1
files=$(dpkg -L skerryhollow)

# Root's PATH and a user's: the link in /usr/bin and the game in /usr/games.
check "on root's PATH" env PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -c 'command -v skerryhollow'
check "on a user's PATH" env PATH=/usr/bin:/bin:/usr/games bash -c 'command -v skerryhollow'

empty=$(mktemp -d "$work/empty.XXXXXX")
(cd "$empty" && printf 'on\nexit\n' | timeout 60 skerryhollow > "$work/console.txt" 2>&1)
check "run from an empty folder it loads its book" grep -q '^Opening book iccf10k.skb loaded!$' "$work/console.txt"
check "... and plays a book move" grep -Eq "^Computer's move: [a-h][1-8][a-h][1-8]$" "$work/console.txt"
(cd "$empty" && printf 'uci\nisready\nquit\n' | timeout 60 skerryhollow > "$work/uci.txt" 2>&1)
check "speaks UCI" grep -q '^uciok$' "$work/uci.txt"
check "... with its options" grep -q '^option name MultiPV type spin' "$work/uci.txt"
(cd "$empty" && timeout 120 skerryhollow --bench 2 > "$work/bench.txt" 2>&1)
check "runs its bench" grep -Eq '^Nodes searched: [0-9]+$' "$work/bench.txt"
check "the xboard engine list names it" cmp -s <(printf 'plugin spec 0.0\nskerryhollow\nchess\n') \
  /usr/share/games/plugins/xboard/skerryhollow.eng
check "the xboard engine list names it as a UCI engine too" cmp -s <(printf 'plugin spec 0.0\nskerryhollow\nchess\n') \
  /usr/share/games/plugins/uci/skerryhollow.eng
check "man page is readable" bash -c "zcat /usr/share/man/man6/skerryhollow.6.gz | grep -q '^\.TH SKERRYHOLLOW 6'"

# xboard starts the engine by its name alone, from the engine list's PATH,
# and plays one short game against HoiChess to a result.
game=$work/game
mkdir -p "$game/home" "$game/engine" "$game/peer"
HOME=$game/home PATH=/usr/bin:/bin timeout -k 5 150 xvfb-run -a /usr/games/xboard -noGUI -matchGames 1 \
  -fcp /usr/games/hoichess -fd "$game/peer" -scp skerryhollow -sd "$game/engine" \
  -tc 0:10 -mps 40 -adjudicateDrawMoves 40 -saveGameFile "$game/game.pgn" -debug -nameOfDebugFile "$game/debug.txt" \
  -popupExitMessage false -popupMoveErrors false -saveSettingsOnExit false > "$game/xboard.out" 2>&1
check "xboard started skerryhollow by name" grep -q 'feature .*myname="Skerryhollow' "$game/debug.txt"
check "... and the game ended with a result" grep -Eq '^\[Result "(1-0|0-1|1/2-1/2)"\]' "$game/game.pgn"

if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq skerryhollow > "$work/remove.log" 2>&1; then
  cat "$work/remove.log"
  echo "FAIL apt-get remove skerryhollow"
  exit 1
fi
installed=0
left=0
while read -r f; do
  # Only the package's own files and folders; shared folders such as /usr stay.
  if [[ -f $f || -L $f ]]; then
    echo "     left behind: $f"
    left=$((left + 1))
  fi
done <<< "$files"
check "apt-get remove took every file away" test "$left" -eq 0
check "... and the program is gone from the PATH" bash -c '! command -v skerryhollow'
check "... and so is its data folder" test ! -e /usr/share/skerryhollow

if ((failures > 0)); then
  echo "$failures check(s) failed (work dir kept: $work)"
  trap - EXIT
  exit 1
fi
echo "all checks passed"
