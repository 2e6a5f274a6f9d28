// The Windows form of support/temp_dir.h: a real directory under the user's temporary
// directory, removed with everything in it afterwards.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/win32/windows_api.h"

namespace duskmire::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  fs::path root = n > 0 ? fs::path(std::wstring(base, n)) : fs::current_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = root / ("duskmire-test-" + std::to_string(random() % 1000000000u));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate.string();
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary directory";
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Tests set the read-only attribute; take it away so everything can be removed.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(path_, ec);
}

void TempDir::WriteFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(fs::path(*this / name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << name;
}

std::string TempDir::ReadFile(std::string_view name) const {
  std::ifstream in(fs::path(*this / name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::MakeDir(std::string_view name) const {
  ASSERT_TRUE(CreateDirectoryW(fs::path(*this / name).c_str(), nullptr)) << "cannot make " << name;
}

// The DOS read-only attribute itself.
void TempDir::MakeReadOnly(std::string_view name) const {
  const fs::path p(*this / name);
  const DWORD attrs = GetFileAttributesW(p.c_str());
  ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES) << "no " << name;
  ASSERT_TRUE(SetFileAttributesW(p.c_str(), attrs | FILE_ATTRIBUTE_READONLY))
      << "cannot make " << name << " read-only";
}

// An entry spelled exactly so, as on a POSIX file system: Windows would find "LOGNOW.TXT" in
// "lognow.txt" too, and the tests ask whether a name of that spelling was made.
bool TempDir::Exists(std::string_view name) const {
  const fs::path p(*this / name);
  WIN32_FIND_DATAW found{};
  HANDLE h = FindFirstFileW(p.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return p.filename().wstring() == found.cFileName;
}

}  // namespace duskmire::testing
