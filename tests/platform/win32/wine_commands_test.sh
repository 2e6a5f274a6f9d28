#!/usr/bin/env bash
# The commands for scripts in the Windows program under wine, against the POSIX program on
# the same files: show's lines, set's record (a UTF-8 argument reaching code page 437
# through the UTF-16 command line), install twice and its news, check, remove twice, and
# the exit statuses of a refused value, an unknown name, a missing list and /?. Neither
# program gets a console.
#
# Usage: wine_commands_test.sh WINDOWS_EXE POSIX_PROGRAM
set -uo pipefail
exe=$(realpath "$1")
reference=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../support/win32/wine-run"
work=$(mktemp -d "${TMPDIR:-/tmp}/duskmire-wine-commands-XXXXXX")
failures=0
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# LORD's files in the current directory (an empty LordPath), no DUSKMIRE.DAT yet.
make_files() {
  mkdir -p "$1"
  printf 'C:\\BBS\\OTHER\\OTHER.EXE /N*\r\n`2Another module\r\n' >"$1/3RDPARTY.DAT"
  printf '`2  Yesterday'"'"'s news.\r\n' >"$1/LOGNOW.TXT"
}

# Runs one command in both directories, each program in its own, with standard input at
# /dev/null; the statuses must match `want`, and unless `differ` is set, the two outputs
# (line ends aside: the Windows program writes CR LF to a file in text mode) each other.
differ=
both() {
  local want=$1
  shift
  (cd "$work/win" && "$wine_run" "$exe" "$@" </dev/null >"$work/win.out" 2>"$work/win.err")
  local win=$?
  (cd "$work/posix" && "$reference" "$@" </dev/null >"$work/posix.out" 2>"$work/posix.err")
  local posix=$?
  [ "$win" = "$want" ] || fail "$*: the Windows program ended with $win, not $want: $(cat "$work/win.err")"
  [ "$posix" = "$want" ] || fail "$*: the POSIX program ended with $posix, not $want"
  tr -d '\r' <"$work/win.out" >"$work/win.lf"
  [ -n "$differ" ] || cmp -s "$work/win.lf" "$work/posix.out" ||
    fail "$*: the outputs differ: $(cat "$work/win.out")"
}

same_files() {
  local name
  for name in DUSKMIRE.DAT 3RDPARTY.DAT LOGNOW.TXT; do
    if [ -e "$work/win/$name" ] || [ -e "$work/posix/$name" ]; then
      cmp -s "$work/win/$name" "$work/posix/$name" || fail "$1: $name differs"
    fi
  done
}

make_files "$work/win"
make_files "$work/posix"

# The defaults of a first run: the module directory is each program's own.
differ=1 both 0 show
[ -e "$work/win/DUSKMIRE.DAT" ] && fail "show made DUSKMIRE.DAT"
grep -q 'MurkFights=5' "$work/win.out" || fail "show gave no defaults: $(cat "$work/win.out")"
grep -q 'first run' "$work/win.err" || fail "show did not say so: $(cat "$work/win.err")"

# From here on both start from the same record, bytes of the module's own in it.
for dir in win posix; do
  perl -e 'my $r = "\xEE" x 282; substr($r, $_, 1) = "\0" for 102, 143, 184; print $r' >"$work/$dir/DUSKMIRE.DAT"
done

both 0 set 'IgmPath=c:\bbs\dusk' 'IgmPassword=caf'$'\xc3\xa9' MurkFights=00042 ShowIntro=no
same_files "set"
# é is 82h in code page 437, the password's last byte (its field starts at 184).
[ "$(od -An -tx1 -j188 -N1 "$work/win/DUSKMIRE.DAT" | tr -d ' ')" = 82 ] ||
  fail "the password's é is not 82h"
both 0 show
grep -q 'IgmPassword=CAF'$'\xc3\xa9' "$work/win.out" || fail "show: $(cat "$work/win.out")"

cp "$work/win/DUSKMIRE.DAT" "$work/record"
both 65 set MurkFights=99999
both 64 set Nonsense=1
cmp -s "$work/win/DUSKMIRE.DAT" "$work/record" || fail "a refused set changed DUSKMIRE.DAT"

both 0 install --announce
same_files "install"
grep -q 'C:\\BBS\\DUSK\\DUSKMIRE.EXE /N\* C:\\BBS\\DUSK\\' "$work/win/3RDPARTY.DAT" ||
  fail "no entry: $(cat "$work/win/3RDPARTY.DAT")"
cp "$work/win/3RDPARTY.DAT" "$work/list"
cp "$work/win/LOGNOW.TXT" "$work/news"
both 0 install --announce
cmp -s "$work/win/3RDPARTY.DAT" "$work/list" || fail "a second install changed the list"
cmp -s "$work/win/LOGNOW.TXT" "$work/news" || fail "a second install posted news"

# check: Windows' own drive letters, the list in the current directory with the entry.
differ=1 both 0 check
grep -q "^3RDPARTY.DAT: 3RDPARTY.DAT = .*: 4 lines, the module's entry once" "$work/win.out" ||
  fail "check: $(cat "$work/win.out")"
grep -q '^drives: the system' "$work/win.out" || fail "check's drives: $(cat "$work/win.out")"
cmp -s "$work/win/3RDPARTY.DAT" "$work/list" || fail "check changed the list"

both 0 remove
same_files "remove"
grep -q 'DUSKMIRE' "$work/win/3RDPARTY.DAT" && fail "remove left the entry"
cp "$work/win/3RDPARTY.DAT" "$work/list"
both 0 remove
cmp -s "$work/win/3RDPARTY.DAT" "$work/list" || fail "a second remove changed the list"

rm "$work/win/3RDPARTY.DAT" "$work/posix/3RDPARTY.DAT"
both 2 install
[ "$(wc -l <"$work/win.err")" = 1 ] || fail "a missing list: not one line: $(cat "$work/win.err")"

differ=1 both 0 '/?'
grep -q '^Usage: duskmire-setup' "$work/win.out" || fail "/? gave no usage"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: the commands under wine"
