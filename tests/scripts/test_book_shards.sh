#!/usr/bin/env bash
# The shard recipe of the README end to end: a collection cut into four
# shards at game boundaries, each shard compiled on a "host" under GNU
# parallel (-S over ssh, --trc sending the shard and bringing its book back),
# and the shards joined, gives the bytes of one compile of the collection:
# native books joined with --merge-book, Polyglot books through counts files
# and --join-counts.
#
# The hosts are simulated: the ssh that parallel calls (its --ssh option) is
# a stand-in that runs the command on this machine, in a folder of the
# host's own, so the shard and the book really travel (rsync over it).
#
# Usage: test_book_shards.sh <program> <source dir> <build dir>
# The shared data folder is $SKERRY_DATA_DIR or <source dir>/../shared/data.
set -u
source "$(dirname "$0")/lib.sh"

program=${1:?program}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
src=$(cd "${2:?source dir}" && pwd)
data=${SKERRY_DATA_DIR:-$src/../shared/data}
require_tool parallel parallel
require_tool rsync rsync
collections=(karpov-pgnmentor.pgn twic-online-2020-232games.pgn eco-classification.pgn tatasteel-masters-2022.pgn)
for c in "${collections[@]}"; do
  [[ -f $data/pgn/$c ]] || { echo "SKIP: shared collection $data/pgn/$c not found"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/skerry_shards.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0

for c in "${collections[@]}"; do
  cat "$data/pgn/$c"
  printf '\n\n'
done >all.pgn
# Four shards of about as many games each, cut where a game's first tag
# follows a blank line (or begins the file).
games=$(awk 'BEGIN { blank = 1 } /^\[Event / && blank { n++ } { blank = ($0 ~ /^[ \t\r]*$/) } END { print n }' all.pgn)
awk -v total="$games" 'BEGIN { blank = 1; shard = 1 }
  /^\[Event / && blank { n++; shard = int((n - 1) * 4 / total) + 1 }
  { print > ("shard-" shard ".pgn"); blank = ($0 ~ /^[ \t\r]*$/) }' all.pgn
check "four shards of $games games" test -s shard-4.pgn
check "the shards are the collection" cmp -s all.pgn <(cat shard-1.pgn shard-2.pgn shard-3.pgn shard-4.pgn)

# The stand-in for ssh: options and "--" dropped, the host's folder made,
# the command run there with the login environment sshd would give it.
cat >fake-ssh <<'SSH'
#!/usr/bin/env bash
while [[ $# -gt 0 && $1 == -* ]]; do
  case $1 in -o | -p | -l | -i | -F | -S | -O) shift 2 ;; --) shift; break ;; *) shift ;; esac
done
host=$1
shift
[[ ${1:-} == -- ]] && shift
mkdir -p "$HOSTS/$host"
# sshd hands the command the account's login shell in SHELL, and parallel's
# remote side runs the job with it; a bare CI environment has no SHELL.
export SHELL=/bin/bash
echo "$host" >>"$HOSTS/used"
cd "$HOSTS/$host" && exec bash -c "$*"
SSH
chmod +x fake-ssh
export HOSTS=$work/hosts
mkdir -p "$HOSTS"

"$program" --makebook all.pgn one.skb >/dev/null || failures=$((failures + 1))
"$program" --makebook all.pgn one.bin >/dev/null || failures=$((failures + 1))

# The README's commands, with the stand-in for ssh.
run_parallel() {  # EXTENSION
  parallel --ssh "$work/fake-ssh" -S host1,host2 --trc "{.}.$1" "'$program' --makebook {} {.}.$1 >/dev/null" \
    ::: shard-1.pgn shard-2.pgn shard-3.pgn shard-4.pgn
}
check "parallel compiles the native shards" run_parallel skb
check "parallel compiles the counts shards" run_parallel counts
check "the shards ran on both hosts" test "$(sort -u "$HOSTS/used" | tr '\n' ' ')" = "host1 host2 "
check "the shards' books came back" test -s shard-4.skb -a -s shard-4.counts
check "nothing is left on the hosts" test -z "$(find "$HOSTS" -name 'shard-*')"

"$program" --merge-book shard-1.skb shard-2.skb half-1.skb >/dev/null
"$program" --merge-book shard-3.skb shard-4.skb half-2.skb >/dev/null
"$program" --merge-book half-1.skb half-2.skb joined.skb >/dev/null
check "native shards merged: the one-compile bytes" cmp -s one.skb joined.skb
"$program" --join-counts shard-1.counts shard-2.counts shard-3.counts shard-4.counts joined.bin >/dev/null
check "counts shards joined and finished: the one-compile bytes" cmp -s one.bin joined.bin
check "the books hold records" test "$(stat -c %s one.bin)" -gt 1000 -a "$(stat -c %s one.skb)" -gt 100000

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "all passed"
