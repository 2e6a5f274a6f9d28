// soak: the real program in rounds of the situations a busy BBS brings, mixed at random, to
// be run by hand for a while (never in CI): LORD's nodes appending to the list without a lock
// during removals, a terminal that stalls and a signal that must still end the run, a
// symbolic link repointed during removals, installs against every file-size limit, a LORD
// directory of C:\..\, and kill -QUIT at the menu or in the middle of a copy. Each round
// prints its seed and what it found; the end prints the counts.
//
//   build/bench/bench/soak [--rounds N] [--seed S] [--program PATH] [--only NAME,...]
//
// --seed gives the first round's seed (each round's is the one before plus one), so that a
// round that went wrong can be run again by itself: --rounds 1 --seed <its seed>, with the
// same --only (the scenario is drawn from those chosen). --program
// runs another build (the sanitizer build in build/test finds more, slowly).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::EntryLines;
using testing::NewsLines;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::PtyResult;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kIgm = "C:\\IGM\\";

std::string g_program = DUSK_SETUP_BINARY;

// What one round found: empty when all was well.
struct Finding {
  std::string trouble;
  long lines_lost = 0, lines_doubled = 0, lines_torn = 0;
  // Lines of a node that stand after a later line of the same node: not counted as trouble
  // (the removal copies what reached the old list after its rename behind what the nodes
  // appended to the new one meanwhile), but counted.
  long lines_reordered = 0;
  long slowest_writer_us = 0;  // the longest a node took from an open to its close
  long foreign_lines = 0;      // lines of one linked list found in the other
  long end_ms = -1;            // a stalled run: from the signal to the end
  void Fail(const std::string& why) {
    if (!trouble.empty()) trouble += "; ";
    trouble += why;
  }
};

std::string Read(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

void Write(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// `text` with its control characters as \xNN, for a message.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A run of the program in `dir` (its LORD directory, drive C unless told otherwise), with a
// HOME of its own so that no DOSBox configuration of the user's is read.
PtyOptions Run(const TempDir& dir, const TempDir& home, const std::string& binary = g_program) {
  PtyOptions o;
  o.binary = binary;
  o.cwd = dir.path();
  o.timeout_ms = 60000;
  o.env = {{"HOME", home.path()}, {"DUSKMIRE_DRIVE_C", dir.path()}};
  return o;
}

// A script that runs the program after `prefix` (shell words), for limits and the like.
std::string Wrapped(const TempDir& bin, const std::string& prefix) {
  const std::string script = bin / "run";
  Write(script, "#!/bin/sh\n" + prefix + " " + g_program + "\n");
  chmod(script.c_str(), 0755);
  return script;
}

// Other modules' lines with the entry among them, about `bytes` long, and the same without.
struct List {
  std::string before, after;
  List(std::size_t bytes, const std::string& tag) {
    const std::string entry = EntryLines(kIgm);
    for (int i = 0; before.size() < bytes; ++i) {
      const std::string line = "C:\\" + tag + "\\MOD" + std::to_string(i) + ".EXE /N*\r\n";
      before += line;
      after += line;
      if (i % 997 == 3) before += entry;
    }
  }
};

// Waits until `done` holds, at most `ms`; reads the program's output meanwhile.
bool WaitUntil(PtyProcess& p, int ms, const std::function<bool()>& done) {
  const auto give_up = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > give_up) return false;
    p.Output(1);
  }
  return true;
}

// A removal at the menu, to its end: U, the pause's key, Q. A run that did not end by itself
// says where it stood: which key found no wait for it, and the last of its output.
PtyResult Remove(PtyProcess& p, Finding& f) {
  std::string waits;
  for (const char* key : {"U", " ", "q"}) {
    if (!p.WaitIdle() && !p.Ended()) waits += std::string("no wait seen for \"") + key + "\"; ";
    p.TypeNow(key);
  }
  PtyResult r = p.Finish();
  if (r.timed_out) {
    const std::size_t from = r.output.size() > 300 ? r.output.size() - 300 : 0;
    f.Fail("timed out (" + waits + "output ends \"" + Printable(r.output.substr(from)) + "\")");
  }
  return r;
}

// A LORD node: appends "<tag> <n>\r\n" lines to `path` with an open, one write and a close
// each, no lock, every `pause_us` microseconds, until SIGTERM; then writes how many it wrote
// and the longest it took from an open to its close (microseconds) to `count_path`.
volatile sig_atomic_t g_stop = 0;
pid_t StartNode(const std::string& path, const std::string& tag, int pause_us,
                const std::string& count_path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_stop = 1; };
  sigaction(SIGTERM, &sa, nullptr);
  long n = 0;
  long longest_us = 0;
  while (!g_stop) {
    const std::string line = tag + " " + std::to_string(n) + "\r\n";
    const auto opened = Clock::now();
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) ++n;
      close(fd);
      longest_us = std::max<long>(
          longest_us,
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - opened).count());
    }
    if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
  }
  const std::string count = std::to_string(n) + " " + std::to_string(longest_us);
  const int fd = open(count_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!write(fd, count.data(), count.size());
    close(fd);
  }
  _exit(0);
}

void StopChild(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Removals while 1 to 12 nodes append without a lock: every node line is in the new list,
// once and whole (lines out of their node's order are counted apart).
Finding LocklessWriters(std::mt19937& rng) {
  Finding f;
  TempDir dir, home;
  const List list(std::size_t{1} << (16 + rng() % 9), "DOORS");  // 64 KiB to 16 MiB
  Write(dir / "DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  Write(dir / "3RDPARTY.DAT", list.before);
  const int nodes = 1 + static_cast<int>(rng() % 12);
  const int pause_us = std::vector<int>{0, 50, 200, 1000}[rng() % 4];
  std::printf(" %zu bytes, %d nodes every %d us;", list.before.size(), nodes, pause_us);
  PtyProcess p(Run(dir, home));
  if (!p.WaitIdle()) f.Fail("no menu");
  std::vector<pid_t> pids;
  for (int k = 0; k < nodes; ++k) {
    pids.push_back(StartNode(dir / "3RDPARTY.DAT", "node" + std::to_string(k), pause_us,
                             dir / ("count" + std::to_string(k))));
  }
  const PtyResult r = Remove(p, f);
  for (pid_t pid : pids) StopChild(pid);
  if (r.exit_code != 0) f.Fail("exit " + std::to_string(r.exit_code));
  const std::string now = Read(dir / "3RDPARTY.DAT");
  // The other modules' lines come first, as they were, then the nodes' lines in any mix.
  std::map<std::string, std::vector<long>> seen;
  std::size_t at = 0;
  std::istringstream lines(now);
  const std::string& others = list.after;
  std::string rest;
  // The list's own lines are taken out in order wherever they are; the rest is the nodes'.
  for (std::string line; std::getline(lines, line);) {
    line += '\n';
    if (others.compare(at, line.size(), line) == 0) {
      at += line.size();
    } else {
      rest += line;
    }
  }
  if (at != others.size()) f.Fail("the other modules' lines changed");
  std::istringstream node_lines(rest);
  for (std::string line; std::getline(node_lines, line);) {
    long n = -1;
    char tag[32] = {};
    if (line.size() < 2 || line.back() != '\r' ||
        std::sscanf(line.c_str(), "%31s %ld", tag, &n) != 2 || n < 0) {
      if (f.lines_torn++ == 0) f.Fail("a torn line \"" + Printable(line) + "\"");
      continue;
    }
    seen[tag].push_back(n);
  }
  for (int k = 0; k < nodes; ++k) {
    const std::string tag = "node" + std::to_string(k);
    long wrote = 0, longest_us = 0;
    std::sscanf(Read(dir / ("count" + std::to_string(k))).c_str(), "%ld %ld", &wrote, &longest_us);
    f.slowest_writer_us = std::max(f.slowest_writer_us, longest_us);
    std::vector<bool> have(static_cast<std::size_t>(wrote), false);
    long last = -1;
    for (long n : seen[tag]) {
      if (n >= wrote) {
        if (f.lines_torn++ == 0) f.Fail(tag + " line " + std::to_string(n) + " never written");
        continue;
      }
      if (have[static_cast<std::size_t>(n)]) ++f.lines_doubled;
      have[static_cast<std::size_t>(n)] = true;
      if (n < last) ++f.lines_reordered;
      last = std::max(last, n);
    }
    for (std::size_t n = 0; n < have.size(); ++n) {
      if (have[n]) continue;
      if (f.lines_lost++ < 5)
        f.Fail(tag + " line " + std::to_string(n) + " of " + std::to_string(wrote) + " lost");
    }
  }
  if (f.lines_reordered) std::printf(" %ld lines behind later ones;", f.lines_reordered);
  std::printf(" slowest append %ld us;", f.slowest_writer_us);
  if (f.lines_lost || f.lines_doubled || f.lines_torn) {
    f.Fail(std::to_string(f.lines_lost) + " lost, " + std::to_string(f.lines_doubled) +
           " doubled, " + std::to_string(f.lines_torn) + " torn");
  }
  if (Exists(dir / "3RDPARTY.$$$")) f.Fail("3RDPARTY.$$$ left");
  return f;
}

// A terminal that stops taking output, then one way to end: the run is over within 2 s with
// the terminal's settings back and exit 255.
Finding StalledTerminal(std::mt19937& rng) {
  Finding f;
  TempDir dir, home;
  const int ends[] = {0, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1};
  const int end = ends[rng() % std::size(ends)];
  std::printf(" %s;", end == 0 ? "Ctrl-C" : strsignal(end));
  PtyProcess p(Run(dir, home));
  if (!p.WaitIdle() || !p.Stall()) {
    f.Fail("the terminal never stalled");
    return f;
  }
  const auto sent = Clock::now();
  if (end == 0) {
    p.TypeNow("\x03");
  } else {
    p.Signal(end);
  }
  WaitUntil(p, 10000, [&] { return p.Ended(); });
  f.end_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  std::printf(" ended after %ld ms;", f.end_ms);
  if (f.end_ms >= 2000) f.Fail("took " + std::to_string(f.end_ms) + " ms");
  if (p.Modes() != p.ModesAtStart()) f.Fail("settings not given back");
  const PtyResult r = p.Finish();
  if (r.exit_code != 255) f.Fail("exit " + std::to_string(r.exit_code));
  return f;
}

// 3RDPARTY.DAT a link to A/3RDPARTY.DAT, repointed to B/... and back by another process
// during removals: neither list ever holds the other's lines.
Finding RepointedLink(std::mt19937& rng) {
  Finding f;
  TempDir dir, home;
  mkdir((dir / "A").c_str(), 0755);
  mkdir((dir / "B").c_str(), 0755);
  const std::size_t bytes = std::size_t{1} << (14 + rng() % 8);
  const List a(bytes, "AAAAA"), b(bytes, "BBBBB");
  Write(dir / "A/3RDPARTY.DAT", a.before);
  Write(dir / "B/3RDPARTY.DAT", b.before);
  Write(dir / "DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  symlink("A/3RDPARTY.DAT", (dir / "3RDPARTY.DAT").c_str());
  const int pause_us = std::vector<int>{0, 100, 1000, 5000}[rng() % 4];
  const int removals = 1 + static_cast<int>(rng() % 4);
  std::printf(" %zu bytes, a swap every %d us, %d removals;", bytes, pause_us, removals);
  const pid_t swapper = fork();
  if (swapper == 0) {
    struct sigaction sa {};
    sa.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    const std::string link = dir / "3RDPARTY.DAT", next = dir / "link.new";
    for (bool to_b = true; !g_stop; to_b = !to_b) {
      unlink(next.c_str());
      if (symlink(to_b ? "B/3RDPARTY.DAT" : "A/3RDPARTY.DAT", next.c_str()) == 0)
        rename(next.c_str(), link.c_str());
      if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
    }
    _exit(0);
  }
  for (int i = 0; i < removals; ++i) {
    PtyProcess p(Run(dir, home));
    const PtyResult r = Remove(p, f);
    if (r.exit_code != 0) f.Fail("exit " + std::to_string(r.exit_code));
  }
  StopChild(swapper);
  for (const auto& [name, own, other] :
       {std::tuple{"A", &a, "BBBBB"}, std::tuple{"B", &b, "AAAAA"}}) {
    const std::string now = Read(dir / (std::string(name) + "/3RDPARTY.DAT"));
    for (std::size_t at = 0; (at = now.find(other, at)) != std::string::npos; ++at) {
      ++f.foreign_lines;
    }
    if (now != own->before && now != own->after)
      f.Fail(std::string(name) + " is neither old nor new");
  }
  if (f.foreign_lines) f.Fail(std::to_string(f.foreign_lines) + " foreign lines");
  struct stat st {};
  if (lstat((dir / "3RDPARTY.DAT").c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    f.Fail("the link is no link");
  for (const char* d : {"A", "B", "."}) {
    if (Exists(dir / (std::string(d) + "/3RDPARTY.$$$")))
      f.Fail(std::string(d) + "/3RDPARTY.$$$ left");
  }
  return f;
}

// An install with the announcement, the file-size limit anywhere from the list's length to
// past its entry: each file is as it was or whole, and the run ends with 0 or 101.
Finding FileSizeLimit(std::mt19937& rng) {
  Finding f;
  TempDir dir, home, bin;
  const std::string list = List(300 + rng() % 5000, "DOORS").after;
  std::string news;
  const std::size_t news_size = list.size() - 100 + rng() % 200;
  for (int i = 0; news.size() < news_size; ++i) {
    news += "`2 news of day " + std::to_string(i) + "\r\n";
  }
  Write(dir / "DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  Write(dir / "3RDPARTY.DAT", list);
  Write(dir / "LOGNOW.TXT", news);
  const std::size_t most = std::max(list.size(), news.size()) + NewsLines().size() + 40;
  const std::size_t limit =
      std::min(list.size(), news.size()) + rng() % (most - std::min(list.size(), news.size()));
  std::printf(" list %zu, news %zu, limit %zu;", list.size(), news.size(), limit);
  PtyOptions o = Run(
      dir, home,
      Wrapped(bin, "exec prlimit --fsize=" + std::to_string(limit) + ":" + std::to_string(limit)));
  o.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  PtyProcess p(o);
  p.Type("I");
  p.Type("Y");
  p.Type(" ");
  p.Type("q");
  const PtyResult r = p.Finish();
  if (r.exit_code != 0 && r.exit_code != 101) f.Fail("exit " + std::to_string(r.exit_code));
  const std::string l = Read(dir / "3RDPARTY.DAT"), n = Read(dir / "LOGNOW.TXT");
  if (l != list && l != list + EntryLines(kIgm))
    f.Fail("a torn list of " + std::to_string(l.size()));
  if (n != news && n != news + NewsLines()) f.Fail("torn news of " + std::to_string(n.size()));
  if (r.exit_code == 0 && (l == list || n == news)) f.Fail("exit 0 with a file unchanged");
  return f;
}

// LORD's directory C:\..\ with drive C a directory below another: ".." stays at the drive's
// root, as under DOS, and the list above the drive is never touched.
Finding DotDot(std::mt19937& rng) {
  Finding f;
  TempDir dir, home;
  mkdir((dir / "c").c_str(), 0755);
  const std::string above = "C:\\ABOVE\\ABOVE.EXE\r\n", inside = "C:\\INSIDE\\IN.EXE\r\n";
  Write(dir / "3RDPARTY.DAT", above);
  Write(dir / "c/3RDPARTY.DAT", inside);
  const char* paths[] = {"C:\\..\\", "C:\\..\\..\\", "C:\\X\\..\\..\\", "C:\\.\\..\\"};
  const char* lord = paths[rng() % std::size(paths)];
  const bool install = rng() % 2 == 0;
  std::printf(" %s, %s;", lord, install ? "install" : "install, then removal");
  Write(dir / "c/DUSKMIRE.DAT", ConfigRecord(kIgm, lord));
  PtyOptions o = Run(dir, home);
  o.cwd = dir / "c";
  o.env = {{"HOME", home.path()}, {"DUSKMIRE_DRIVE_C", dir / "c"}};
  PtyProcess p(o);
  p.Type("I");
  p.Type("N");
  p.Type(" ");
  if (!install) {
    p.Type("U");
    p.Type(" ");
  }
  p.Type("q");
  const PtyResult r = p.Finish();
  if (r.exit_code != 0) f.Fail("exit " + std::to_string(r.exit_code));
  if (Read(dir / "3RDPARTY.DAT") != above) f.Fail("the list above the drive changed");
  const std::string want = install ? inside + EntryLines(kIgm) : inside;
  if (Read(dir / "c/3RDPARTY.DAT") != want) f.Fail("the drive's list is not as it should be");
  return f;
}

// kill -QUIT at the menu or at a random instant of a removal: exit 255, the list old or new,
// no temporary list left.
Finding KillQuit(std::mt19937& rng) {
  Finding f;
  TempDir dir, home;
  const List list(std::size_t{1} << (18 + rng() % 8), "DOORS");
  Write(dir / "DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  Write(dir / "3RDPARTY.DAT", list.before);
  const bool at_menu = rng() % 3 == 0;
  const int delay_us = static_cast<int>(rng() % 200000);
  std::printf(" %s;", at_menu ? "at the menu"
                              : ("into the removal " + std::to_string(delay_us) + " us").c_str());
  PtyProcess p(Run(dir, home));
  if (!p.WaitIdle()) f.Fail("no menu");
  if (!at_menu) {
    p.Type("U");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  }
  p.Signal(SIGQUIT);
  const PtyResult r = p.Finish();
  // A removal over before the signal came waits at its pause, where the signal ends it too.
  if (r.exit_code != 255) f.Fail("exit " + std::to_string(r.exit_code));
  const std::string now = Read(dir / "3RDPARTY.DAT");
  if (now != list.before && now != list.after) f.Fail("the list is neither old nor new");
  if (Exists(dir / "3RDPARTY.$$$")) f.Fail("3RDPARTY.$$$ left");
  if (p.Modes() != p.ModesAtStart()) f.Fail("settings not given back");
  return f;
}

struct Scenario {
  const char* name;
  Finding (*run)(std::mt19937&);
};
const Scenario kScenarios[] = {
    {"writers", LocklessWriters}, {"stall", StalledTerminal}, {"link", RepointedLink},
    {"fsize", FileSizeLimit},     {"dotdot", DotDot},         {"quit", KillQuit},
};

int Main(int argc, char** argv) {
  int rounds = 300;
  std::uint32_t seed = std::random_device()();
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--rounds") {
      rounds = std::atoi(value.c_str());
    } else if (flag == "--seed") {
      seed = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
    } else if (flag == "--program") {
      g_program = value;
    } else if (flag == "--only") {
      only = "," + value + ",";
    } else {
      std::fprintf(stderr, "soak: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  std::vector<const Scenario*> chosen;
  for (const Scenario& s : kScenarios) {
    if (only.empty() || only.find("," + std::string(s.name) + ",") != std::string::npos)
      chosen.push_back(&s);
  }
  if (chosen.empty()) return 2;
  std::printf("soak: %d rounds from seed %u on %s\n", rounds, seed, g_program.c_str());
  struct Count {
    int rounds = 0, failed = 0;
    long lost = 0, doubled = 0, torn = 0, reordered = 0, foreign = 0, max_end_ms = -1;
  };
  std::map<std::string, Count> counts;
  std::vector<std::string> failures;
  for (int round = 0; round < rounds; ++round) {
    const std::uint32_t round_seed = seed + static_cast<std::uint32_t>(round);
    std::mt19937 rng(round_seed);
    const Scenario& s = *chosen[rng() % chosen.size()];
    std::printf("round %d seed %u %s:", round, round_seed, s.name);
    std::fflush(stdout);
    const Finding f = s.run(rng);
    Count& c = counts[s.name];
    ++c.rounds;
    c.lost += f.lines_lost;
    c.doubled += f.lines_doubled;
    c.torn += f.lines_torn;
    c.reordered += f.lines_reordered;
    c.foreign += f.foreign_lines;
    c.max_end_ms = std::max(c.max_end_ms, f.end_ms);
    if (!f.trouble.empty()) {
      ++c.failed;
      failures.push_back("seed " + std::to_string(round_seed) + " " + s.name + ": " + f.trouble);
    }
    std::printf(" %s\n", f.trouble.empty() ? "ok" : ("FAILED: " + f.trouble).c_str());
    std::fflush(stdout);
  }
  std::printf("\n%-8s %7s %7s %9s %8s %6s %10s %8s %11s\n", "scenario", "rounds", "failed", "lost",
              "doubled", "torn", "reordered", "foreign", "max end ms");
  int failed = 0;
  for (const auto& [name, c] : counts) {
    std::printf("%-8s %7d %7d %9ld %8ld %6ld %10ld %8ld %11ld\n", name.c_str(), c.rounds, c.failed,
                c.lost, c.doubled, c.torn, c.reordered, c.foreign, c.max_end_ms);
    failed += c.failed;
  }
  for (const std::string& line : failures) std::printf("%s\n", line.c_str());
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace duskmire

int main(int argc, char** argv) {
  return duskmire::Main(argc, argv);
}
