// Runs the real program on a pseudo-terminal: keys are typed one at a time, each once the
// program is blocked waiting for input, and everything it writes is collected.
//
// "Waiting for input" is read from /proc: the process sleeps (state S) in poll() or ppoll()
// with no time-out or one longer than 30 ms (the rest of an escape sequence is waited for up
// to a second), the terminal among the descriptors it polls for input and not for output,
// nothing typed waits unread in the terminal's input queue, and since the last bytes were
// typed it has read at least as many bytes and slept anew (its count of voluntary context
// switches went up), so a wait that the typed bytes are about to end is not taken for the
// next one. A poll with a shorter
// time-out (a look for Ctrl-C, the field editor's 30 ms beep, the end of a longer wait) is
// no wait for input, and neither is a poll for the terminal to take more output (a frame
// that stalls: the program still draws, and a key typed then would be discarded as typed
// ahead by the next question).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace duskmire::testing {

struct PtyResult {
  int exit_code = -1;  // exit status, or 128 + signal number
  std::string output;  // every byte the program wrote to the terminal
  bool timed_out = false;
};

struct PtyOptions {
  std::string binary = DUSK_SETUP_BINARY;
  std::vector<std::string> args;  // after the program's name
  std::string cwd = ".";
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  int timeout_ms = 20000;
  int rows = 25;
  int cols = 80;
  // The program runs below `binary` (as under strace -f): a descendant waiting for input
  // also counts as the program waiting.
  bool watch_descendants = false;
  // The program runs as the foreground job of a session leader that stands in for a shell
  // (in a process group of its own, whose parent is in the same session), so that a stop
  // signal stops it instead of being discarded as for an orphaned process group.
  bool job_control = false;
};

class PtyProcess {
 public:
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Waits until the program blocks waiting for input (or ends); false on time-out, and at
  // once while the program is stopped (SIGSTOP, SIGTSTP).
  bool WaitIdle();
  // Waits until idle, then writes `bytes` to the terminal in one write.
  void Type(const std::string& bytes);
  // Writes `bytes` at once, whatever the program is doing.
  void TypeNow(const std::string& bytes);
  // Types each element in turn (a key may be several bytes, as an escape sequence).
  void TypeKeys(const std::vector<std::string>& keys);
  // Reads what the program has written so far (waiting up to `wait_ms` for the first byte).
  const std::string& Output(int wait_ms = 0);
  // The terminal's modes (termios, as stty -g shows them) now, and before the program ran.
  std::string Modes() const;
  const std::string& ModesAtStart() const { return modes_at_start_; }
  // Closes the terminal's master side: the program's terminal hangs up.
  void HangUp();
  // From now on the terminal takes no more output, as when an SSH link is dead but not
  // closed: nothing is read from its master side until ResumeOutput (Output, WaitIdle and
  // Finish read nothing then; they pause as they would). The program is made to fill the
  // terminal's buffers (each SIGWINCH repaints the whole screen) until it waits for the
  // terminal to take more; false when that never comes.
  bool Stall();
  void ResumeOutput() { stalled_ = false; }
  // Sends `sig` to the program. Signals sent since the last wait for input count as input:
  // the next WaitIdle waits for a new wait.
  void Signal(int sig);
  // Takes the program's present wait for input as seen: WaitIdle waits for a new one.
  void MarkWaitsSeen();
  // The program's process (below the session leader with job control).
  pid_t pid() const { return program_; }
  // The program's terminal, as a device path (/dev/pts/N).
  const std::string& tty() const { return slave_name_; }
  // True once the program has ended (the session leader, with job control).
  bool Ended();
  // Waits for the program to end and returns what happened.
  PtyResult Finish();

 private:
  void Drain(int wait_ms);
  bool WaitsForInput(pid_t pid);
  // The processes to look at: the program and, with watch_descendants, those below it.
  std::vector<pid_t> Watched() const;
  int master_ = -1;
  pid_t pid_ = -1;      // the child that is waited for
  pid_t program_ = -1;  // the program itself
  std::string slave_name_;
  std::string modes_at_start_;
  int timeout_ms_;
  bool watch_descendants_ = false;
  std::string output_;
  bool exited_ = false;
  bool stalled_ = false;  // Stall: the master is not read
  int status_ = 0;
  // Voluntary context switches of each watched process when bytes were last typed, and the
  // bytes it had read then (ReadChars); how many were typed.
  std::map<pid_t, long> switches_at_type_;
  std::map<pid_t, long> reads_at_type_;
  std::size_t typed_bytes_ = 0;
};

// Starts the program, types `keys` one after another and waits for the end.
PtyResult RunOnPty(const PtyOptions& options, const std::vector<std::string>& keys);

// `pid` sleeps in poll() or ppoll() with no time-out (or a long one, as above), reading the
// terminal `tty` (a device path such as /dev/pts/3): it is among the descriptors polled for
// input, none of them polled for output, and its input queue is empty.
bool BlockedOnTerminal(pid_t pid, const std::string& tty);
// `pid` sleeps in poll() or ppoll() waiting, among others, for the terminal `tty` to take
// output: a write to it stalls.
bool BlockedWriting(pid_t pid, const std::string& tty);
// BlockedOnTerminal, seen in one sleep: `pid` neither slept anew nor read while it was looked
// at. Gives its count of sleeps and of bytes read (VoluntarySwitches, ReadChars) then.
bool SleepsOnTerminal(pid_t pid, const std::string& tty, long* switches, long* reads);
// The bytes typed into the terminal `tty` that its reader has not read yet (TIOCINQ); 0
// when the terminal cannot be opened.
long InputQueued(const std::string& tty);
// The count of times `pid` went to sleep (/proc/PID/status), -1 when it is gone.
long VoluntarySwitches(pid_t pid);
// The bytes `pid` has read so far, from any descriptor (rchar of /proc/PID/io), -1 when it
// is gone.
long ReadChars(pid_t pid);

// The termios of the terminal on `fd` as one string; empty when it has none.
std::string ModesOf(int fd);

// The state letter of /proc/PID/stat ('R', 'S', 'T', ...), or 0 when there is no such
// process.
char ProcessState(pid_t pid);

}  // namespace duskmire::testing
