// Runs the real program as a script or a container would: no terminal at all (a session of
// its own, no controlling terminal), standard input at /dev/null or an open pipe that never
// gives a byte, standard output and standard error collected from pipes, HOME a fresh empty
// directory and no DUSKMIRE_DRIVE_X from the test's own environment.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace duskmire::testing {

struct ScriptOptions {
  std::string binary = DUSK_SETUP_BINARY;
  std::string cwd = ".";
  std::vector<std::pair<std::string, std::string>> env;  // added to the environment
  // Standard input: an open pipe nobody writes to (a read would block until the time-out)
  // rather than /dev/null.
  bool stdin_never_ends = false;
  // Standard output goes to this file (opened for writing) instead of a pipe.
  std::string stdout_file;
  int timeout_ms = 20000;  // only catches a hang
};

struct ScriptResult {
  int exit_code = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  bool timed_out = false;
};

class ScriptProcess {
 public:
  ScriptProcess(const std::vector<std::string>& args, const ScriptOptions& options);
  ~ScriptProcess();  // kills a program still running
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the program (once started: past its exec) has the file `path` open, as its
  // descriptors in /proc show.
  bool HasOpen(const std::string& path) const;
  // Waits for the end (reading both pipes meanwhile), killing the program at the time-out.
  ScriptResult Finish();

 private:
  TempDir home_;
  std::filesystem::path binary_;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;  // the write end of a stdin that never ends
  int timeout_ms_;
  bool finished_ = false;
};

// Starts the program with `args` and waits for its end.
ScriptResult RunScript(const std::vector<std::string>& args, const ScriptOptions& options = {});

}  // namespace duskmire::testing
