#!/usr/bin/env bash
# The Windows program under wine on a real terminal emulator (tmux, 80x25), against the POSIX
# program on the same terminal: the menu cell by cell with its colours and the cursor, a
# toggle saved in DUSKMIRE.DAT, a number edited with Home in the field editor, the install
# and the removal byte for byte, Esc and Ctrl-C with their exit codes, a run-time error
# report, a start without a console, and on 80x24 the same rows around the cursor. Both
# programs get the same files and the same keys; the POSIX one is the reference for what
# the terminal shows and what the files hold, and the entry's lines are checked against
# their own text too.
#
# Usage: wine_tmux_test.sh WINDOWS_EXE POSIX_PROGRAM
set -uo pipefail
exe=$1
reference=$2
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../support/win32/wine-run"
work=$(mktemp -d "${TMPDIR:-/tmp}/duskmire-wine-tmux-XXXXXX")
main_socket="duskmire-wine-$$"
socket=$main_socket
failures=0

cleanup() {
  tmux -L "$main_socket" kill-server 2>/dev/null
  tmux -L "$main_socket-24" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A DUSKMIRE.DAT whose module directory is C:\BBS\DUSK\ (the same for both programs, so
# their screens match cell for cell), LORD's directory the current one, intro and expert
# prompts on, 5 fights.
make_files() {
  local dir=$1
  mkdir -p "$dir"
  perl -e '
    my $r = "\0" x 282;
    my $igm = "C:\\BBS\\DUSK\\";
    substr($r, 102, 1 + length $igm) = chr(length $igm) . $igm;
    substr($r, 205, 2) = pack("v", 5);
    substr($r, 232, 2) = "\1\1";
    substr($r, 0, 4) = "keep";    # bytes of the module'"'"'s own
    print $r;' >"$dir/DUSKMIRE.DAT"
  printf 'C:\\BBS\\OTHER\\OTHER.EXE /N*\r\n`2Another module\r\n' >"$dir/3RDPARTY.DAT"
  printf '`2  Yesterday'"'"'s news.\r\n' >"$dir/LOGNOW.TXT"
}

# Starts `command` in window `name` in directory `dir`; its exit code lands in dir/exit.code.
start() {
  local name=$1 dir=$2 command=$3
  local run="$command; echo \$? >exit.code; sleep 600"
  if ! tmux -L "$socket" has-session 2>/dev/null; then
    tmux -L "$socket" -f /dev/null new-session -d -s t -n "$name" -x 80 -y 25 -c "$dir" "$run"
  else
    tmux -L "$socket" new-window -d -t t -n "$name" -c "$dir" "$run"
  fi
  tmux -L "$socket" set-option -t t status off >/dev/null
}

cursor() { tmux -L "$socket" display-message -p -t "t:$1" 'cursor #{cursor_x},#{cursor_y}'; }
screen_text() { tmux -L "$socket" capture-pane -p -t "t:$1"; }
screen_cells() { tmux -L "$socket" capture-pane -e -N -p -t "t:$1"; }

# Waits until window `name` shows `text` (the first start of wine takes seconds). A program
# that never gets there ends the test at once, with what both windows show.
wait_for() {
  local name=$1 text=$2
  for _ in $(seq 1 600); do
    screen_text "$name" | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "$name never showed '$text'"
  give_up
}

# Waits until window `name` no longer shows `text`.
wait_gone() {
  local name=$1 text=$2
  for _ in $(seq 1 300); do
    screen_text "$name" | grep -qF -- "$text" || return 0
    sleep 0.1
  done
  fail "$name still shows '$text'"
  give_up
}

# Waits until the cursor of window `name` stands at 0-based (x, y).
wait_cursor() {
  local name=$1 want="cursor $2,$3"
  for _ in $(seq 1 300); do
    [ "$(cursor "$name")" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$name: the cursor never reached $2,$3 ($(cursor "$name"))"
  give_up
}

give_up() {
  local w
  for w in $(tmux -L "$socket" list-windows -t t -F '#W'); do
    echo "--- window $w:"
    screen_text "$w"
  done
  echo "$failures check(s) failed"
  exit 1
}

wait_exit() {
  local name=$1 dir=$2
  for _ in $(seq 1 300); do
    [ -s "$dir/exit.code" ] && { cat "$dir/exit.code"; return 0; }
    sleep 0.1
  done
  echo "none"
}

# Each cell as "row,col char fg/bg" per line, read off tmux's SGR.
cells() {
  perl -CS -Mutf8 -ne '
    BEGIN { $fg = "d"; $bg = "d"; $bold = 0; $row = 0 }
    chomp; $row++; $col = 0;
    while (length) {
      if (s/^\e\[([0-9;]*)m//) {
        my @p = split /;/, ($1 eq "" ? "0" : $1);
        while (@p) {
          my $p = shift @p;
          if ($p == 0) { $fg = "d"; $bg = "d"; $bold = 0 }
          elsif ($p == 1) { $bold = 1 } elsif ($p == 22) { $bold = 0 }
          elsif ($p >= 30 && $p <= 37) { $fg = $p - 30 } elsif ($p == 39) { $fg = "d" }
          elsif ($p >= 40 && $p <= 47) { $bg = $p - 40 } elsif ($p == 49) { $bg = "d" }
          elsif ($p >= 90 && $p <= 97) { $fg = $p - 90 + 8 }
          elsif ($p >= 100 && $p <= 107) { $bg = $p - 100 + 8 }
          elsif ($p == 38 || $p == 48) { my $k = shift @p; my $v = $k == 5 ? shift @p : join(",", splice(@p, 0, 3)); $p == 38 ? ($fg = $v) : ($bg = $v) }
        }
        next;
      }
      s/^\e\[[0-9;]*[A-Za-z]//, next if /^\e/;
      s/^(.)//;
      my $ch = $1;
      $col++;
      # Bold with a dark colour is the bright one, as terminals show it. The default
      # colours are the PC light grey on black (wine sends black as the default); a blank
      # shows no foreground, and a blank on black is what an erased cell shows (tmux leaves
      # erased cells out).
      my $f = ($bold && $fg =~ /^[0-7]$/) ? $fg + 8 : $fg;
      $f = 7 if $f eq "d";
      my $b = $bg eq "d" ? 0 : $bg;
      $f = "-" if $ch eq " ";
      next if $ch eq " " && $b eq "0";
      push @out, [$ch, sprintf("%02d,%02d %s %s/%s\n", $row, $col, $ch, $f, $b)];
    }
    # Erased cells at the end of a row are left out of the capture whatever their colour,
    # while blanks written as characters stay: so blanks at a row'"'"'s end say nothing.
    pop @out while @out && $out[-1][0] eq " ";
    print $_->[1] for @out;
    @out = ();'
}

make_files "$work/win"
make_files "$work/posix"
start win "$work/win" "$(printf '%q ' "$wine_run" "$exe")"
start posix "$work/posix" "$(printf '%q' "$reference")"
wait_for win "Quit Setup Program" || exit 1
wait_for posix "Quit Setup Program" || exit 1

# The menu: the same characters in the same colours, cell by cell.
compare_screens() {
  local what=$1
  if ! diff <(screen_cells win | cells; cursor win) <(screen_cells posix | cells; cursor posix) \
    >"$work/diff"; then
    fail "$what: the Windows program's cells differ from the POSIX program's (< Windows, > POSIX):"
    head -20 "$work/diff"
  fi
}
compare_screens "the menu"
screen_text win | grep -qxF "  1.  Path To IGM        : C:\\BBS\\DUSK\\" ||
  fail "the module directory is not on the menu as stored"

# Option 5 toggles the intro screen; the record is written at once.
both() { tmux -L "$socket" send-keys -t t:win "$@"; tmux -L "$socket" send-keys -t t:posix "$@"; }
both 5
wait_for win "Show Intro Screen  : No" && wait_for posix "Show Intro Screen  : No"
[ "$(od -An -tu1 -j232 -N2 "$work/win/DUSKMIRE.DAT" | tr -s ' ')" = " 0 1" ] ||
  fail "the toggle is not in DUSKMIRE.DAT: $(od -An -tu1 -j232 -N2 "$work/win/DUSKMIRE.DAT")"
cmp -s "$work/win/DUSKMIRE.DAT" "$work/posix/DUSKMIRE.DAT" || fail "DUSKMIRE.DAT differs after the toggle"
compare_screens "the menu after the toggle"

# Option 4 in the field editor: typing replaces the 5, Home goes to the start (wine's console
# knows Home only as xterm's ESC [ H, which the POSIX program knows too), the 3 is inserted.
# Each key goes once both show that the one before has acted.
both 4
wait_cursor win 28 5 && wait_cursor posix 28 5
both 1
wait_cursor win 28 5 && wait_cursor posix 28 5
both 2
wait_for win "Murk Fights to Add : 12" && wait_for posix "Murk Fights to Add : 12"
compare_screens "the field being edited"
tmux -L "$socket" send-keys -t t:win -l $'\e[H'
tmux -L "$socket" send-keys -t t:posix -l $'\e[H'
wait_cursor win 27 5 && wait_cursor posix 27 5
both 3
wait_for win "Murk Fights to Add : 312" && wait_for posix "Murk Fights to Add : 312"
both Enter
wait_cursor win 0 13 && wait_cursor posix 0 13  # back at the menu, below its last line
[ "$(od -An -tu2 -j205 -N2 "$work/win/DUSKMIRE.DAT" | tr -d ' ')" = 312 ] ||
  fail "MurkFights is not 312 in DUSKMIRE.DAT"
cmp -s "$work/win/DUSKMIRE.DAT" "$work/posix/DUSKMIRE.DAT" || fail "DUSKMIRE.DAT differs after the edit"
compare_screens "the menu after the edit"

# Install with the announcement, then the pause's key.
both I
wait_for win "[Y/n]" && wait_for posix "[Y/n]"
both y
wait_for win "<MORE>" && wait_for posix "<MORE>"
compare_screens "the end of the install"
both Space
# The menu is drawn again (keys typed before that are discarded, as the PC program did).
wait_gone win "<MORE>" && wait_gone posix "<MORE>"
entry=$'C:\\BBS\\DUSK\\DUSKMIRE.EXE /N* C:\\BBS\\DUSK\\\r\n`2Explore the `0Duskmire`2!\r\n'
[ "$(cat "$work/win/3RDPARTY.DAT"; echo .)" = "$(printf 'C:\\BBS\\OTHER\\OTHER.EXE /N*\r\n`2Another module\r\n'; printf '%s' "$entry"; echo .)" ] ||
  fail "3RDPARTY.DAT after the install: $(od -c "$work/win/3RDPARTY.DAT" | head -20)"
for f in 3RDPARTY.DAT LOGNOW.TXT DUSKMIRE.DAT; do
  cmp -s "$work/win/$f" "$work/posix/$f" || fail "$f differs from the POSIX program's after the install"
done
[ "$(wc -c <"$work/win/LOGNOW.TXT")" -gt "$(printf '`2  Yesterday'"'"'s news.\r\n' | wc -c)" ] ||
  fail "LOGNOW.TXT got no announcement"

# The removal gives the list back as it was, byte for byte.
both U
wait_for win "<MORE>" && wait_for posix "<MORE>"
screen_text win | grep -qF "Removal Complete!" || fail "no Removal Complete!"
both Space
# The menu is drawn again (keys typed before that are discarded, as the PC program did).
wait_gone win "<MORE>" && wait_gone posix "<MORE>"
[ "$(od -c "$work/win/3RDPARTY.DAT")" = "$(printf 'C:\\BBS\\OTHER\\OTHER.EXE /N*\r\n`2Another module\r\n' | od -c)" ] ||
  fail "3RDPARTY.DAT after the removal: $(od -c "$work/win/3RDPARTY.DAT" | head)"
[ -e "$work/win/3RDPARTY.\$\$\$" ] && fail "the removal left 3RDPARTY.\$\$\$"
cmp -s "$work/win/3RDPARTY.DAT" "$work/posix/3RDPARTY.DAT" || fail "3RDPARTY.DAT differs after the removal"

# Esc ends with 0.
both Escape
code=$(wait_exit win "$work/win")
[ "$code" = 0 ] || fail "Esc: exit code $code, not 0"
code=$(wait_exit posix "$work/posix")
[ "$code" = 0 ] || fail "Esc (POSIX): exit code $code"

# Ctrl-C ends with 255 and shows ^C.
rm -f "$work/win/exit.code"
start win2 "$work/win" "$(printf '%q ' "$wine_run" "$exe")"
wait_for win2 "Quit Setup Program"
tmux -L "$socket" send-keys -t t:win2 C-c
code=$(wait_exit win2 "$work/win")
[ "$code" = 255 ] || fail "Ctrl-C: exit code $code, not 255"
screen_text win2 | grep -qx '\^C' || fail "Ctrl-C: no ^C on the screen"

# A missing list stops the install with the run-time error, written at the cursor after the
# console is given back, and its code as the exit code.
mkdir -p "$work/nolist"
make_files "$work/nolist"
rm "$work/nolist/3RDPARTY.DAT"
start win3 "$work/nolist" "$(printf '%q ' "$wine_run" "$exe")"
wait_for win3 "Quit Setup Program"
tmux -L "$socket" send-keys -t t:win3 I
code=$(wait_exit win3 "$work/nolist")
[ "$code" = 2 ] || fail "a missing list: exit code $code, not 2"
screen_text win3 | grep -qF "Runtime error 002 at 0001:0002." || {
  fail "a missing list: no run-time error report on the screen"
  screen_text win3
}

# Without a console the program does not start: exit code 1 and a reason.
(cd "$work/nolist" && "$wine_run" "$exe" </dev/null >"$work/out" 2>"$work/err")
code=$?
[ "$code" = 1 ] || fail "no console: exit code $code, not 1"
grep -qF "must be a console" "$work/err" || fail "no console: no reason given: $(cat "$work/err")"

# On 80x24 both show the rows around the cursor: the same 24 rows, cell for cell.
socket="$main_socket-24"
make_files "$work/win24"
make_files "$work/posix24"
tmux -L "$socket" -f /dev/null new-session -d -s t -n win -x 80 -y 24 -c "$work/win24" \
  "$(printf '%q ' "$wine_run" "$exe"); sleep 600"
tmux -L "$socket" new-window -d -t t -n posix -c "$work/posix24" "$(printf '%q' "$reference"); sleep 600"
tmux -L "$socket" set-option -t t status off >/dev/null
wait_for win "Quit Setup Program" && wait_for posix "Quit Setup Program"
compare_screens "the menu on 24 rows"
both H
wait_for win "<MORE>" && wait_for posix "<MORE>"
compare_screens "the first help page on 24 rows"
tmux -L "$socket" kill-server

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
