// An install through the real program under a file size limit (as `ulimit -f` sets, or as a
// full disk gives): at every limit from a file's old length to the end of what the install
// adds to it, 3RDPARTY.DAT and LOGNOW.TXT are each left as they were or whole, never with
// half an entry or half the news.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/lord_files.h"
#include "support/pty_run.h"
#include "support/temp_dir.h"

namespace duskmire {
namespace {

using testing::ConfigRecord;
using testing::EntryLines;
using testing::NewsLines;
using testing::ProgramIn;
using testing::PtyOptions;
using testing::PtyProcess;
using testing::PtyResult;
using testing::TempDir;

constexpr const char* kIgm = "C:\\IGM\\";

// One install with the announcement, in a directory of its own, under a limit of `bytes` on
// every file the program writes (prlimit sets it byte for byte; the program ignores
// SIGXFSZ, so a write past it fails with EFBIG).
struct LimitedInstall {
  TempDir dir;
  TempDir bin;
  std::unique_ptr<PtyProcess> run;
  LimitedInstall(std::size_t bytes, const std::string& list, const std::string& news) {
    dir.WriteFile("DUSKMIRE.DAT", ConfigRecord(kIgm, ""));
    dir.WriteFile("3RDPARTY.DAT", list);
    dir.WriteFile("LOGNOW.TXT", news);
    bin.WriteFile("run", "#!/bin/sh\nexec prlimit --fsize=" + std::to_string(bytes) + " " +
                             DUSK_SETUP_BINARY + "\n");
    EXPECT_EQ(chmod((bin / "run").c_str(), 0755), 0);
    PtyOptions o = ProgramIn(dir);
    o.binary = bin / "run";
    run = std::make_unique<PtyProcess>(o);
  }
};

struct Range {
  const char* note;
  std::string list;  // the files before the install
  std::string news;
  std::size_t from;  // the limits tried, from and to
  std::size_t to;
};

TEST(InstallAtFileSizeLimitsTest, EachFileIsLeftAsItWasOrWhole) {
  // The list ends in a Ctrl-Z and rubbish behind it (the install cuts them and adds the
  // entry), the news in a line without its end (the install completes it): putting each
  // back takes both undone. The list is the smaller file, so that at the news's limits its
  // whole entry fits.
  const std::string list = std::string(290, 'L') + "\r\n\x1A junk";
  const std::string list_whole = std::string(290, 'L') + "\r\n" + EntryLines(kIgm);
  const std::string news = std::string(600, 'N') + "\r\nunended";
  const std::string news_whole = std::string(600, 'N') + "\r\nunended\r\n" + NewsLines();
  ASSERT_LT(list_whole.size(), news.size());
  const Range ranges[] = {
      {"3RDPARTY.DAT", list, news, list.size(), list_whole.size()},
      {"LOGNOW.TXT", list, news, news.size(), news_whole.size()},
  };
  for (const Range& r : ranges) {
    // A few installs at once: each takes a moment to start.
    constexpr std::size_t kAtOnce = 8;
    for (std::size_t first = r.from; first <= r.to; first += kAtOnce) {
      std::vector<std::unique_ptr<LimitedInstall>> runs;
      for (std::size_t limit = first; limit < first + kAtOnce && limit <= r.to; ++limit) {
        runs.push_back(std::make_unique<LimitedInstall>(limit, r.list, r.news));
      }
      for (auto& i : runs) i->run->TypeKeys({"I", "Y", " ", "q"});
      for (std::size_t k = 0; k < runs.size(); ++k) {
        const std::size_t limit = first + k;
        const PtyResult result = runs[k]->run->Finish();
        EXPECT_FALSE(result.timed_out) << r.note << ", limit " << limit;
        const std::string got_list = runs[k]->dir.ReadFile("3RDPARTY.DAT");
        const std::string got_news = runs[k]->dir.ReadFile("LOGNOW.TXT");
        const bool list_whole_now = got_list == list_whole;
        const bool news_whole_now = got_news == news_whole;
        EXPECT_TRUE(got_list == list || list_whole_now)
            << r.note << ", limit " << limit << ": 3RDPARTY.DAT of " << got_list.size() << " bytes";
        EXPECT_TRUE(got_news == news || news_whole_now)
            << r.note << ", limit " << limit << ": LOGNOW.TXT of " << got_news.size() << " bytes";
        // The program stops exactly when something did not fit, and never announces a
        // module it did not add.
        const bool all_fit = limit >= list_whole.size() && limit >= news_whole.size();
        EXPECT_EQ(result.exit_code == 0, all_fit) << r.note << ", limit " << limit;
        if (!list_whole_now) {
          EXPECT_EQ(got_news, news) << r.note << ", limit " << limit;
        }
      }
    }
  }
}

}  // namespace
}  // namespace duskmire
