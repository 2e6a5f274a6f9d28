// DOSBox itself, the peer whose DOS programs read what this program writes: Debian's dosbox
// (0.74-3), run headless (SDL's dummy video and audio drivers, so no display is needed) with a
// home directory of the test's, so that no one's own DOSBox configuration takes part.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace duskmire::testing {

// Whether a dosbox program is on the PATH (tools/install-deps installs it).
bool HaveDosbox();

struct DosboxRun {
  bool ok = false;  // DOSBox ended by itself, in time
  // What each command wrote, in the order given (its output redirected to a file of its own
  // on a drive of the runner's).
  std::vector<std::string> outputs;
  std::string log;  // DOSBox's own standard output and error, for a failure's message
};

// Runs DOSBox with HOME at `home` (it reads, and on its first run writes, its configuration
// below it: ~/.dosbox/dosbox-0.74-3.conf), mounts `mounts` ('C' -> directory) after that
// configuration's [autoexec], runs each of `commands` with its output redirected, and exits.
// A run that outlives `timeout_ms` is killed.
DosboxRun RunDosbox(const std::string& home,
                    const std::vector<std::pair<char, std::string>>& mounts,
                    const std::vector<std::string>& commands, int timeout_ms = 60000);

// The entries of DOSBox's DIR output, as DOSBox names them ("LONGLO~1", "README~1.MAR"), with
// their sizes; -1 for a directory. "." and ".." are left out.
std::vector<std::pair<std::string, long>> DirEntries(const std::string& dir_output);

}  // namespace duskmire::testing
