/*
 * Runs DOSBox as a child process and gathers what its commands print. RunDosbox turns the mounts
 * and commands into -c arguments, sends each command's output to a numbered file in a temporary
 * directory mounted as a drive, waits for the end or the time-out, and then reads the files back.
 * DirEntries is a separate step that parses such an output when the command was DIR.
 */
#include "support/posix/dosbox_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace duskmire::testing {
namespace {

// The drive the runner keeps for the commands' output.
constexpr char kOutputDrive = 'O';

std::string Trim(const std::string& s) {
  const std::size_t from = s.find_first_not_of(' ');
  if (from == std::string::npos) return "";
  return s.substr(from, s.find_last_not_of(' ') - from + 1);
}

}  // namespace

bool HaveDosbox() {
  return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

DosboxRun RunDosbox(const std::string& home,
                    const std::vector<std::pair<char, std::string>>& mounts,
                    const std::vector<std::string>& commands, int timeout_ms) {
  DosboxRun run;
  TempDir out;
  std::vector<std::string> args = {"dosbox"};
  auto command = [&](std::string c) {
    args.push_back("-c");
    args.push_back(std::move(c));
  };
  for (const auto& [letter, dir] : mounts) {
    command(std::string("mount ") + letter + " \"" + dir + "\"");
  }
  // The letter O is taken by this mount, so `mounts` must not use it.
  command(std::string("mount ") + kOutputDrive + " \"" + out.path() + "\"");
  for (std::size_t i = 0; i < commands.size(); ++i) {
    command(commands[i] + " > " + kOutputDrive + ":\\R" + std::to_string(i) + ".TXT");
  }
  command("exit");

  // The environment is built anew rather than inherited: only PATH and LANG come from the test's
  // own, so no other variable of the caller reaches DOSBox.
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + home};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var(*e);
    if (var.starts_with("PATH=") || var.starts_with("LANG=")) env.push_back(var);
  }
  // These arrays point into the strings of args and env, so neither vector may change from here
  // until the spawn.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string log = out / "dosbox.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in the order added: standard output must already be the log when standard
  // error is made a copy of it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "dosbox", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so any value but 0 means that there is no child
  // to wait for.
  if (spawned != 0) {
    run.log = "dosbox could not be started";
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // After the kill this wait blocks until the child is reaped, so no zombie stays behind.
      waitpid(pid, &status, 0);
      run.log = "dosbox did not end in time\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The log holds text here only after a time-out, so this test must come before DOSBox's own
  // output is appended. Any exit code counts as an end.
  run.ok = run.log.empty() && WIFEXITED(status);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  run.log += text.str();
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string name = "R" + std::to_string(i) + ".TXT";
    // A command that left no file still gets an empty entry, which keeps outputs[i] in step with
    // commands[i].
    run.outputs.push_back(out.Exists(name) ? out.ReadFile(name) : "");
  }
  return run;
}

std::vector<std::pair<std::string, long>> DirEntries(const std::string& dir_output) {
  // "NAME     EXT        SIZE DATE TIME" or "NAME     EXT  <DIR>  DATE TIME": the name in
  // columns 1-8, the extension in 10-12.
  std::vector<std::pair<std::string, long>> entries;
  std::istringstream lines(dir_output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Heading and summary lines are indented, so a leading space rules them out.
    if (line.size() < 14 || line[0] == ' ' || line.starts_with("Directory of")) continue;
    std::string name = Trim(line.substr(0, 8));
    const std::string extension = Trim(line.substr(9, 3));
    if (name == "." || name == "..") continue;
    if (!extension.empty()) name += "." + extension;
    std::istringstream rest(line.substr(12));
    std::string size;
    rest >> size;
    long n = -1;
    if (size != "<DIR>") {
      // A size printed as 1,234 becomes 1234, since strtol would stop at the comma.
      std::erase(size, ',');
      n = std::strtol(size.c_str(), nullptr, 10);
    }
    entries.emplace_back(name, n);
  }
  return entries;
}

}  // namespace duskmire::testing
