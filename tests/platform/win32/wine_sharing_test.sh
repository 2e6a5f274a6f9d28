#!/usr/bin/env bash
# Two runs of the Windows program on one LORD directory under wine, on tmux, while a third
# program holds the list open; and runs ended in the middle of a removal.
#
# Wine, like FAT32, exFAT, many SMB servers and Windows before 10 1709, cannot rename a file
# over one that is open, so the removal here takes the way for such volumes: the old list
# renamed aside while open, the new one in its place. The processes are ordered by what
# their screens show and by the lock seen taken (a removal is held with SIGSTOP while it
# holds it), never by sleeps.
#
# 1. A removal of a big list from one module directory; an install from a second one that
#    starts waiting for the lock during the copy; a third program holding the list open with
#    read, write and delete sharing and no lock. Both runs end as they should, and the list
#    is the new one plus the second module's entry, byte for byte, with nothing left beside.
# 2. A removal ended mid-copy, by a hang-up (its tmux window killed) and by SIGKILL: the
#    list is as it was and no 3RDPARTY.$$$ stays.
#
# Usage: wine_sharing_test.sh WINDOWS_EXE HOLD_FILE_OPEN_EXE
set -uo pipefail
exe=$1
holder=$2
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../support/win32/wine-run"
work=$(mktemp -d "${TMPDIR:-/tmp}/duskmire-wine-sharing-XXXXXX")
socket="duskmire-wine-sharing-$$"
failures=0
# The list's size: its copy must last long enough for a look at the lock to find it held.
list_mb=${DUSK_SHARING_LIST_MB:-200}

cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

give_up() {
  local w
  for w in $(tmux -L "$socket" list-windows -t t -F '#W' 2>/dev/null); do
    echo "--- window $w:"
    screen_text "$w"
  done
  echo "$failures check(s) failed"
  exit 1
}

# Starts `command` in window `name` in directory `dir`; its exit code lands in dir/exit.code.
start() {
  local name=$1 dir=$2 command=$3
  local run="$command; echo \$? >exit.code; sleep 600"
  rm -f "$dir/exit.code"
  if ! tmux -L "$socket" has-session 2>/dev/null; then
    tmux -L "$socket" -f /dev/null new-session -d -s t -n "$name" -x 80 -y 25 -c "$dir" "$run"
    tmux -L "$socket" set-option -t t status off >/dev/null
  else
    tmux -L "$socket" new-window -d -t t -n "$name" -c "$dir" "$run"
  fi
}

screen_text() { tmux -L "$socket" capture-pane -p -t "t:$1"; }
keys() { tmux -L "$socket" send-keys -t "t:$1" "${@:2}"; }

# Waits until window `name` shows a line that matches the extended regular expression `re`.
wait_for() {
  local name=$1 re=$2
  for _ in $(seq 1 600); do
    screen_text "$name" | grep -qE -- "$re" && return 0
    sleep 0.1
  done
  fail "$name never showed /$re/"
  give_up
}

wait_exit() {
  local dir=$1
  for _ in $(seq 1 300); do
    [ -s "$dir/exit.code" ] && { cat "$dir/exit.code"; return 0; }
    sleep 0.1
  done
  echo "none"
}

# The Windows process a window runs: the child of the window's shell (wine execs its way
# into the program under the same process id).
program_pid() {
  local shell
  shell=$(tmux -L "$socket" display-message -p -t "t:$1" '#{pane_pid}')
  pgrep -P "$shell" | head -1
}

# A DUSKMIRE.DAT in `dir` whose module directory is `igm` and LORD's `lord`.
make_module() {
  local dir=$1 igm=$2 lord=$3
  mkdir -p "$dir"
  IGM=$igm LORD=$lord perl -e '
    my $r = "\0" x 282;
    substr($r, 102, 1 + length $ENV{IGM}) = chr(length $ENV{IGM}) . $ENV{IGM};
    substr($r, 143, 1 + length $ENV{LORD}) = chr(length $ENV{LORD}) . $ENV{LORD};
    substr($r, 205, 2) = pack("v", 5);
    print $r;' >"$dir/DUSKMIRE.DAT"
}

# Waits until some process holds the lock of lock file `lck` (wine's server keeps a
# LockFileEx lock as a POSIX lock on the file too), and, when `file` is given, until that
# file has something in it too; then stops process `pid` (SIGSTOP) at once. Says "stopped"
# when the lock was still held after the stop, "free" when it was let go meanwhile, and
# "never" after a minute without.
stop_when_locked() {
  perl -MFcntl -MTime::HiRes=sleep -e '
    my ($lck, $pid, $file) = @ARGV;
    sub taken {
      open(my $fh, "+<", $lck) or return 0;
      my $lk = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 1, 0);
      return fcntl($fh, F_GETLK, $lk) && unpack("s", $lk) != F_UNLCK;
    }
    for (1 .. 60000) {
      if ((!defined $file || -s $file) && taken()) {
        kill "STOP", $pid;
        print taken() ? "stopped\n" : "free\n";
        exit 0;
      }
      sleep 0.001;
    }
    print "never\n";' "$@"
}

entry() { printf '%s\r\n`2Explore the `0Duskmire`2!\r\n' "$1DUSKMIRE.EXE /N* $1"; }

# A list of about `list_mb` MB of other modules' lines with the entry of C:\BBS\DUSK\ among
# them, in $work/big.dat, and the same without the entry in $work/big-after.dat.
ENTRY=$(entry 'C:\BBS\DUSK\') MB=$list_mb perl -e '
  open(my $all, ">", "'"$work"'/big.dat") or die;
  open(my $after, ">", "'"$work"'/big-after.dat") or die;
  my ($n, $size) = (0, 0);
  while ($size < $ENV{MB} * 1024 * 1024) {
    my $line = "C:\\DOORS\\MOD$n\\START.BAT /N* $n\r\n";
    print $all $line;
    print $after $line;
    $size += length $line;
    if ($n % 10000 == 0) { print $all $ENV{ENTRY}; $size += length $ENV{ENTRY} }
    $n++;
  }'

# 1. Two runs and a third program holding the list.
lord="$work/lord"
mkdir -p "$lord"
cp "$work/big.dat" "$lord/3RDPARTY.DAT"
make_module "$work/mod1" 'C:\BBS\DUSK\' '..\LORD\'
make_module "$work/mod2" 'C:\BBS\DUSK2\' '..\LORD\'
start node "$lord" "$(printf '%q ' "$wine_run" "$holder" 3RDPARTY.DAT)"
start removal "$work/mod1" "$(printf '%q ' "$wine_run" "$exe")"
start install "$work/mod2" "$(printf '%q ' "$wine_run" "$exe")"
wait_for node '^holding'
wait_for removal 'Quit Setup Program'
wait_for install 'Quit Setup Program'

# The removal is stopped while it holds the list's lock, before it has put its copy in
# place; a removal that was over before the stop landed is started again.
held=
for attempt in 1 2 3 4 5; do
  removal_pid=$(program_pid removal)
  [ -n "$removal_pid" ] || { fail "no process for the removal"; give_up; }
  keys removal U
  how=$(stop_when_locked "$lord/3RDPARTY.LCK" "$removal_pid")
  if [ "$how" = stopped ] && ! screen_text removal | grep -qF 'Done!'; then
    held=yes
    break
  fi
  echo "attempt $attempt: the removal went by ($how)"
  kill -CONT "$removal_pid"
  wait_for removal 'Removal Complete!'
  keys removal Space
  wait_for removal 'Quit Setup Program'
  cp "$work/big.dat" "$lord/3RDPARTY.DAT"
done
[ -n "$held" ] || { fail "the removal was never held with its lock"; give_up; }
# The install starts and waits for the lock the removal holds.
keys install I
wait_for install 'Adding to 3RDPARTY\.DAT file\.\.\.'
screen_text install | grep -qF 'Done!' && fail "the install did not wait for the removal's lock"
kill -CONT "$removal_pid"

wait_for removal 'Removal Complete!'
wait_for install 'announed\?  \[Y/n\]'
keys install n
wait_for install 'Installation Complete!'
keys removal Space
keys install Space
wait_for removal 'Quit Setup Program'
wait_for install 'Quit Setup Program'
keys removal q
keys install q
code=$(wait_exit "$work/mod1")
[ "$code" = 0 ] || fail "the removal's run: exit code $code, not 0"
code=$(wait_exit "$work/mod2")
[ "$code" = 0 ] || fail "the install's run: exit code $code, not 0"
keys node Enter
wait_for node '^let go'

{ cat "$work/big-after.dat"; entry 'C:\BBS\DUSK2\'; } >"$work/want.dat"
if ! cmp -s "$lord/3RDPARTY.DAT" "$work/want.dat"; then
  fail "3RDPARTY.DAT is not the new list and the second entry: $(wc -c <"$lord/3RDPARTY.DAT") bytes, want $(wc -c <"$work/want.dat"); its end:"
  tail -c 200 "$lord/3RDPARTY.DAT" | od -c | tail -8
fi
[ -e "$lord/3RDPARTY.\$\$\$" ] && fail "3RDPARTY.\$\$\$ was left"
[ -e "$lord/3RDPARTY.OL\$" ] && fail "the old list was left beside as 3RDPARTY.OL\$"
[ -e "$lord/3RDPARTY.LCK" ] || fail "no lock file 3RDPARTY.LCK"
tmux -L "$socket" kill-server

# 2. A removal ended mid-copy: the list stays as it was, and nothing is left beside it.
for way in hang-up SIGKILL; do
  dir="$work/ended-$way"
  mkdir -p "$dir"
  cp "$work/big.dat" "$dir/3RDPARTY.DAT"
  make_module "$dir" 'C:\BBS\DUSK\' ''
  start removal "$dir" "$(printf '%q ' "$wine_run" "$exe")"
  wait_for removal 'Quit Setup Program'
  pid=$(program_pid removal)
  [ -n "$pid" ] || { fail "$way: no process for the removal"; give_up; }
  keys removal U
  # Mid-copy: its temporary file holds the first of the copy, and it still holds the lock.
  # (The file is made and marked for deletion in two calls, a moment no kill can be kept
  # out of; what the copy writes comes only after both.)
  how=$(stop_when_locked "$dir/3RDPARTY.LCK" "$pid" "$dir/3RDPARTY.\$\$\$")
  [ "$how" = stopped ] || { fail "$way: the removal was never seen holding its lock ($how)"; give_up; }
  [ -e "$dir/3RDPARTY.\$\$\$" ] || fail "$way: no 3RDPARTY.\$\$\$ while it copies"
  if [ "$way" = hang-up ]; then
    tmux -L "$socket" kill-server
    kill -CONT "$pid"
  else
    kill -KILL "$pid"
  fi
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$way: the removal did not end"
  # Wine's server takes a file marked for deletion away once the process's handles are
  # closed, a moment after the process has gone.
  for _ in $(seq 1 100); do
    [ -e "$dir/3RDPARTY.\$\$\$" ] || break
    sleep 0.1
  done
  [ -e "$dir/3RDPARTY.\$\$\$" ] && fail "$way: 3RDPARTY.\$\$\$ was left"
  [ -e "$dir/3RDPARTY.OL\$" ] && fail "$way: 3RDPARTY.OL\$ was left"
  cmp -s "$dir/3RDPARTY.DAT" "$work/big.dat" || fail "$way: the list is not as it was"
  tmux -L "$socket" kill-server 2>/dev/null
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
