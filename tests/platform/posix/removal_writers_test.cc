// Removals through the real program while writers that take no lock append to the list, as
// LORD's nodes do: each line its own open, append and close. Several removals, one after
// another and two programs at once, with writers at several rates; afterwards every line
// is counted: none lost, none there twice, none torn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::EntryLines;
using testing::ProgramIn;
using testing::PtyProcess;
using testing::TempDir;

constexpr const char* kIgm = "C:\\IGM\\";

// A writer in a process of its own: appends "w<id> <n>\r\n" to `path`, n = 0, 1, ..., each
// line with a fresh O_APPEND open, one write and a close, then sleeps `pause_us` (none for 0).
// At SIGTERM it ends after the line it is writing and writes the number of its lines, in
// decimal, to `count_path`.
class Writer {
 public:
  Writer(const std::string& path, int id, int pause_us, const std::string& count_path) {
    pid_ = fork();
    if (pid_ != 0) return;
    static volatile sig_atomic_t stop = 0;
    struct sigaction sa {};
    sa.sa_handler = [](int) { stop = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    long n = 0;
    for (; !stop; ++n) {
      const std::string line = "w" + std::to_string(id) + " " + std::to_string(n) + "\r\n";
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) _exit(1);
      if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
      close(fd);
      if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
    }
    const std::string count = std::to_string(n);
    const int fd = open(count_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, count.data(), count.size()) < 0) _exit(3);
    close(fd);
    _exit(0);
  }
  ~Writer() { Stop(); }
  // Ends the writer; its exit status, 0 when it wrote every line whole.
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The other modules' lines of a list of about `kilobytes` KB, with the entry among them.
struct Lists {
  std::string before;
  std::string after;
  explicit Lists(int kilobytes) {
    for (int i = 0; before.size() < static_cast<std::size_t>(kilobytes) << 10; ++i) {
      const std::string line = "C:\\DOORS\\MOD" + std::to_string(i) + "\\START.BAT /N*\r\n";
      before += line;
      after += line;
      if (i % 2000 == 0) before += EntryLines(kIgm);
    }
  }
};

struct Rate {
  const char* note;
  int writers;
  int pause_us;
};

// How often `text` stands in `s`.
int Count(const std::string& s, std::string_view text) {
  int n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// Waits until the run has shown "Removal Complete!" `times` times; false after a minute.
bool ShowsCompleted(PtyProcess& run, int times) {
  for (int i = 0; i < 1200; ++i) {
    if (Count(run.Output(50), "Removal Complete!") >= times) return true;
  }
  return false;
}

// What the list holds of the writers: for each, the numbers of its lines as they stand.
// Everything else must be the other modules' lines, in their order, at the front.
std::map<int, std::vector<long>> WriterLines(const std::string& text, const std::string& after,
                                             std::string& fault) {
  std::map<int, std::vector<long>> lines;
  if (text.compare(0, after.size(), after) != 0) {
    fault = "the other modules' lines changed";
    return lines;
  }
  for (std::size_t from = after.size(); from < text.size();) {
    const std::size_t end = text.find("\r\n", from);
    const std::size_t blank = text.find(' ', from);
    if (end == std::string::npos || text[from] != 'w' || blank > end) {
      fault = "a torn line at byte " + std::to_string(from) + ": " + text.substr(from, 30);
      return lines;
    }
    lines[std::stoi(text.substr(from + 1, blank - from - 1))].push_back(
        std::stol(text.substr(blank + 1, end - blank - 1)));
    from = end + 2;
  }
  return lines;
}

TEST(RemovalWithWritersTest, NoLineOfAWriterWithoutALockIsLostDuplicatedOrTorn) {
  const Lists lists(1024);
  const Rate rates[] = {
      {"one writer in a tight loop", 1, 0},
      {"three writers, a line every 200 us each", 3, 200},
      {"three writers, a line every 2 ms each", 3, 2000},
  };
  for (const Rate& rate : rates) {
    for (int programs : {1, 2}) {
      SCOPED_TRACE(std::string(rate.note) + ", " + std::to_string(programs) + " program(s)");
      TempDir dir;
      dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
      dir.WriteFile("3RDPARTY.DAT", lists.before);
      std::vector<std::unique_ptr<PtyProcess>> runs;
      for (int p = 0; p < programs; ++p) {
        runs.push_back(std::make_unique<PtyProcess>(ProgramIn(dir)));
        ASSERT_TRUE(runs.back()->WaitIdle());
      }
      std::vector<std::unique_ptr<Writer>> writers;
      for (int w = 0; w < rate.writers; ++w) {
        writers.push_back(std::make_unique<Writer>(dir / "3RDPARTY.DAT", w, rate.pause_us,
                                                   dir / ("count" + std::to_string(w))));
      }
      // Three removals each, the programs' at once; each back at the menu before the next.
      for (int round = 1; round <= 3; ++round) {
        for (auto& r : runs) r->TypeNow("U");
        for (auto& r : runs) {
          ASSERT_TRUE(ShowsCompleted(*r, round)) << "removal " << round;
          r->Type(" ");
        }
        for (auto& r : runs) ASSERT_TRUE(r->WaitIdle());
      }
      for (auto& w : writers) EXPECT_EQ(w->Stop(), 0) << "a writer failed";
      for (auto& r : runs) {
        r->Type("q");
        EXPECT_EQ(r->Finish().exit_code, 0);
      }
      std::string fault;
      const auto lines = WriterLines(dir.ReadFile("3RDPARTY.DAT"), lists.after, fault);
      EXPECT_EQ(fault, "");
      for (int w = 0; w < rate.writers; ++w) {
        const long count = std::stol(dir.ReadFile("count" + std::to_string(w)));
        const auto it = lines.find(w);
        const std::vector<long> seen = it == lines.end() ? std::vector<long>{} : it->second;
        const std::set<long> distinct(seen.begin(), seen.end());
        EXPECT_EQ(static_cast<long>(distinct.size()), count)
            << "writer " << w << ": " << count - static_cast<long>(distinct.size())
            << " lines lost";
        EXPECT_EQ(seen.size(), distinct.size()) << "writer " << w << ": lines there twice";
        EXPECT_TRUE(distinct.empty() || (*distinct.begin() == 0 && *distinct.rbegin() == count - 1))
            << "writer " << w << ": numbers that it never wrote";
      }
      EXPECT_FALSE(dir.Exists("3RDPARTY.$$$"));
    }
  }
}

// Another process that points the link `link` at `a` and at `b` in turn, as fast as it can,
// each time with a new link renamed over the old one (so the link is always there).
class Repointer {
 public:
  Repointer(const std::string& link, const std::string& a, const std::string& b) {
    pid_ = fork();
    if (pid_ != 0) return;
    const std::string fresh = link + ".new";
    for (long n = 0;; ++n) {
      unlink(fresh.c_str());
      if (symlink((n % 2 == 0 ? b : a).c_str(), fresh.c_str()) != 0) _exit(1);
      if (rename(fresh.c_str(), link.c_str()) != 0) _exit(2);
    }
  }
  ~Repointer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST(RemovalThroughALinkTest, ALinkRepointedDuringRemovalsNeverMixesTheTwoLists) {
  // 3RDPARTY.DAT is a link to A/3RDPARTY.DAT or B/3RDPARTY.DAT, repointed all the time. A
  // removal works on the file the link named when it opened the list, to the end: neither
  // list ever holds a line of the other, and each loses only the module's lines.
  auto list_of = [](const std::string& who) {
    Lists l(0);
    for (int i = 0; i < 20000; ++i) {
      const std::string line = who + " MODULE " + std::to_string(i) + "\r\n";
      l.before += line;
      l.after += line;
      if (i % 5000 == 0) l.before += EntryLines(kIgm);
    }
    return l;
  };
  const Lists a = list_of("A");
  const Lists b = list_of("B");
  TempDir dir;
  dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
  dir.MakeDir("A");
  dir.MakeDir("B");
  dir.WriteFile("A/3RDPARTY.DAT", a.before);
  dir.WriteFile("B/3RDPARTY.DAT", b.before);
  ASSERT_EQ(symlink("A/3RDPARTY.DAT", (dir / "3RDPARTY.DAT").c_str()), 0);
  PtyProcess run(ProgramIn(dir));
  ASSERT_TRUE(run.WaitIdle());
  {
    Repointer repointer(dir / "3RDPARTY.DAT", "A/3RDPARTY.DAT", "B/3RDPARTY.DAT");
    for (int round = 1; round <= 20; ++round) {
      run.TypeNow("U");
      ASSERT_TRUE(ShowsCompleted(run, round)) << "removal " << round;
      run.Type(" ");
      ASSERT_TRUE(run.WaitIdle());
      // Put the entry back into both, so that every removal has lines to take out.
      for (const char* d : {"A", "B"}) {
        const std::string name = std::string(d) + "/3RDPARTY.DAT";
        const std::string now = dir.ReadFile(name);
        const Lists& mine = *d == 'A' ? a : b;
        ASSERT_TRUE(now == mine.before || now == mine.after)
            << "removal " << round << ": " << name << " holds " << now.size()
            << " bytes, neither its list nor its list without the entry";
        dir.WriteFile(name, mine.before);
      }
    }
  }
  run.Type("q");
  EXPECT_EQ(run.Finish().exit_code, 0);
  EXPECT_FALSE(dir.Exists("A/3RDPARTY.$$$"));
  EXPECT_FALSE(dir.Exists("B/3RDPARTY.$$$"));
}

}  // namespace
}  // namespace duskmire
