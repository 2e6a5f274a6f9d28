// Runs the real program on a pseudo-terminal: keys are typed one at a time, each once the
// program is blocked waiting for input, and everything it writes is collected.
#pragma once

#include <sys/types.h>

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
  std::string cwd = ".";
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  int timeout_ms = 20000;
  // The program runs below `binary` (as under strace -f): a descendant waiting for input
  // also counts as the program waiting.
  bool watch_descendants = false;
};

class PtyProcess {
 public:
  explicit PtyProcess(const PtyOptions& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Waits until the program blocks reading its terminal (or ends); false on time-out.
  bool WaitIdle();
  // Waits until idle, then writes `bytes` to the terminal in one write.
  void Type(const std::string& bytes);
  // Types each element in turn (a key may be several bytes, as an escape sequence).
  void TypeKeys(const std::vector<std::string>& keys);
  void Signal(int sig);
  pid_t pid() const { return pid_; }
  // Waits for the program to end and returns what happened.
  PtyResult Finish();

 private:
  void Drain(int wait_ms);
  int master_ = -1;
  pid_t pid_ = -1;
  int timeout_ms_;
  bool watch_descendants_ = false;
  std::string output_;
  bool exited_ = false;
  int status_ = 0;
};

// Starts the program, types `keys` one after another and waits for the end.
PtyResult RunOnPty(const PtyOptions& options, const std::vector<std::string>& keys);

}  // namespace duskmire::testing
