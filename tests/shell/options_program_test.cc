// The real program asked --help, --version or given a wrong argument, on a terminal that it
// could take over: it answers on the right stream with the right exit status, by itself,
// and leaves the terminal's settings and the current directory as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/options.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::TempDir;

struct Outcome {
  int exit_code = -1;  // exit status, or 128 + signal
  bool ended_by_itself = true;
  std::string out;  // standard output
  std::string err;  // standard error
  termios before{}, after{};
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Runs the program in `cwd` with standard input on a fresh pseudo-terminal, standard output
// on that terminal too (or into a pipe) and standard error into a pipe; ends it after a
// generous wait for a program that wrongly waits for keys.
Outcome RunProgram(const std::vector<std::string>& args, const std::string& cwd, bool out_to_pipe) {
  Outcome r;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return r;
  }
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  tcgetattr(slave, &r.before);
  std::vector<char*> argv{const_cast<char*>(DUSK_SETUP_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (chdir(cwd.c_str()) != 0) _exit(97);
    dup2(slave, 0);
    dup2(out_to_pipe ? out_pipe[1] : slave, 1);
    dup2(err_pipe[1], 2);
    for (int fd : {master, slave, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    setenv("TERM", "xterm", 1);
    execv(DUSK_SETUP_BINARY, argv.data());
    _exit(98);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  // The program's terminal output and both pipes are read until the pipes close and the
  // program has ended.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string on_terminal;
  bool out_open = true, err_open = true, exited = false;
  int status = 0;
  while (!exited || out_open || err_open) {
    pollfd fds[3] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    poll(fds, 3, 50);
    char buf[4096];
    for (int k = 0; k < 3; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        (k == 0 ? on_terminal : k == 1 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else if (k == 1) {
        out_open = false;
      } else if (k == 2) {
        err_open = false;
      }
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (!exited && std::chrono::steady_clock::now() > give_up) {
      r.ended_by_itself = false;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      exited = true;
      break;
    }
    // The pipes' write ends stay open in a child the program might leave behind; once the
    // program has ended, what is buffered has been read.
    if (exited && poll(fds + 1, 2, 0) == 0) break;
  }
  // Whatever the program left for the terminal arrives before the slave is closed here.
  for (pollfd fd{master, POLLIN, 0}; poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);) {
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    on_terminal.append(buf, static_cast<size_t>(n));
  }
  tcgetattr(slave, &r.after);
  if (!out_to_pipe) {
    // The terminal's output processing turns each LF into CR LF.
    std::string plain;
    for (std::size_t i = 0; i < on_terminal.size(); ++i) {
      if (on_terminal[i] == '\r' && i + 1 < on_terminal.size() && on_terminal[i + 1] == '\n') {
        continue;
      }
      plain += on_terminal[i];
    }
    r.out = plain;
  } else if (!on_terminal.empty()) {
    r.out += "[on the terminal: " + on_terminal + "]";
  }
  for (int fd : {master, slave, out_pipe[0], err_pipe[0]}) close(fd);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(OptionsProgramTest, AnswersWithoutTouchingTheTerminalOrAFile) {
  const std::string version_line = "duskmire-setup " + std::string(ProgramVersion()) + "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* out_starts;  // standard output begins so, or is empty when null
    const char* err_names;   // standard error is one line naming this, or empty when null
  };
  const Case kCases[] = {
      {{"--help"}, 0, "Usage: duskmire-setup", nullptr},
      {{"-h"}, 0, "Usage: duskmire-setup", nullptr},
      {{"--version"}, 0, version_line.c_str(), nullptr},
      {{"-V"}, 0, version_line.c_str(), nullptr},
      {{"/?"}, 0, "Usage: duskmire-setup", nullptr},
      {{"--bogus"}, 64, nullptr, "'--bogus'"},
      {{"DUSKMIRE.DAT"}, 64, nullptr, "'DUSKMIRE.DAT'"},
      {{"--", "-h"}, 64, nullptr, "'-h'"},
      {{"set", "MurkFights"}, 64, nullptr, "'MurkFights'"},
  };
  for (const bool out_to_pipe : {false, true}) {
    for (const Case& c : kCases) {
      TempDir dir;
      SCOPED_TRACE((out_to_pipe ? "output into a pipe: " : "output on the terminal: ") +
                   c.args.front());
      const Outcome r = RunProgram(c.args, dir.path(), out_to_pipe);
      EXPECT_TRUE(r.ended_by_itself) << "it waited (for keys?)";
      EXPECT_EQ(r.exit_code, c.exit_code);
      if (c.out_starts) {
        EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
      } else {
        EXPECT_EQ(r.out, "");
      }
      if (c.err_names) {
        EXPECT_NE(r.err.find(c.err_names), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      } else {
        EXPECT_EQ(r.err, "");
      }
      if (c.args.front() == "--help" || c.args.front() == "/?") {
        EXPECT_EQ(r.out, UsageText());
      }
      EXPECT_TRUE(SameSettings(r.before, r.after)) << "the terminal's settings changed";
      EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file appeared";
    }
  }
}

// No argument, or "--" alone, starts the program as before: with standard output into a
// pipe it stops for want of a terminal.
TEST(OptionsProgramTest, WithoutArgumentsItStartsAsBefore) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    const Outcome r = RunProgram(args, dir.path(), true);
    EXPECT_EQ(r.exit_code, 1) << args.size();
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace duskmire
