/*
 * Creates a uniquely named directory on disk, offers small file helpers inside it, and deletes the
 * whole tree when the object is destroyed. The constructor sets path_, and every helper builds its
 * path from that through operator/. Helpers that cannot do their work report it as a gtest
 * failure, while Exists just answers false.
 */
#include "support/temp_dir.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace duskmire::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR gives /tmp. mkdtemp overwrites the six X's in place, so it needs this
  // writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/duskmire-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Tests take write bits away; give them back so everything can be removed.
  nftw(
      path_.c_str(),
      [](const char* p, const struct stat* st, int type, struct FTW*) {
        // Without FTW_DEPTH a directory is reported before its contents; one that could not be
        // read (FTW_DNR) is opened up for the second walk. FTW_PHYS keeps both walks from
        // following symbolic links out of the tree.
        if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
        (void)st;
        return 0;
      },
      16, FTW_PHYS);
  // FTW_DEPTH reports contents first, because remove takes only an empty directory.
  nftw(
      path_.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

void TempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string TempDir::ReadFile(std::string_view name) const {
  std::ifstream in(*this / name, std::ios::binary);
  // ASSERT_TRUE cannot be used in a function that returns a value, so after a failed open this
  // goes on and returns an empty string.
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::MakeDir(std::string_view name) const {
  std::error_code e;
  std::filesystem::create_directory(*this / name, e);
  ASSERT_FALSE(e) << "cannot make " << name << ": " << e.message();
}

void TempDir::MakeReadOnly(std::string_view name) const {
  using std::filesystem::perms;
  std::error_code e;
  std::filesystem::permissions(*this / name,
                               perms::owner_write | perms::group_write | perms::others_write,
                               std::filesystem::perm_options::remove, e);
  ASSERT_FALSE(e) << "cannot make " << name << " read-only: " << e.message();
}

bool TempDir::Exists(std::string_view name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link exists too.
  return lstat((*this / name).c_str(), &st) == 0;
}

}  // namespace duskmire::testing
