// The DOS file services on the host (POSIX) file system.
//
// DOS paths are split at "\" and "/"; each part is looked up case-insensitively in its host
// directory (an existing entry is used under its host name, a new file takes the name as
// given). "X:" is the host directory named by DUSKMIRE_DRIVE_X; a leading "\" starts at the
// root of the current drive. Host errors become DOS error codes through one table.
#pragma once

#include <map>
#include <string>

#include "dos/dos_files.h"

namespace duskmire {

struct DosHostConfig {
  std::string current_dir = ".";            // host directory that DOS calls current
  std::map<char, std::string> drives;       // 'C' -> "/srv/bbs/c"
  std::string executable;                   // host path of the running program
  // Reads DUSKMIRE_DRIVE_A..Z, the working directory and the executable's path.
  static DosHostConfig FromEnvironment();
};

class HostDosFiles : public DosFiles {
 public:
  explicit HostDosFiles(DosHostConfig config);
  ~HostDosFiles() override;  // closes what is still open
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

  std::string ExecutablePath() override;
  DosError TryOpen(std::string_view path, DosAccess access, DosHandle& out) override;
  DosHandle Create(std::string_view path) override;
  std::uint64_t Size(DosHandle h) override;
  void Seek(DosHandle h, std::uint64_t offset) override;
  void ReadExact(DosHandle h, std::span<std::uint8_t> buf) override;
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override;
  void Write(DosHandle h, std::span<const std::uint8_t> buf) override;
  using DosFiles::Write;
  void Truncate(DosHandle h) override;
  void Close(DosHandle h) override;
  DosHandle BeginReplace(std::string_view target, std::string_view temp_name) override;
  void CommitReplace(DosHandle h) override;
  void AbortReplace(DosHandle h) noexcept override;

 private:
  DosHostConfig config_;
};

}  // namespace duskmire
