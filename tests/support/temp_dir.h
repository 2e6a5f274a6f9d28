// A real temporary directory for a test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace duskmire::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Path of `name` inside the directory.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes `bytes` to `name` (created or replaced).
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // The whole content of `name`; fails the test when it cannot be read.
  std::string ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // Makes the directory `name` inside.
  void MakeDir(std::string_view name) const;
  // Takes every write permission from `name`: read-only, as the DOS attribute is.
  void MakeReadOnly(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace duskmire::testing
