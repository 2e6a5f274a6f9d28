// A DosFiles that hands every call on to another one: the base of wrappers that watch or
// change a few calls (the fault injector, counters in tests) and leave the rest alone.
#pragma once

#include "dos/dos_files.h"

namespace duskmire::testing {

class ForwardingDosFiles : public DosFiles {
 public:
  // `inner` is not owned and must outlive the wrapper.
  explicit ForwardingDosFiles(DosFiles& inner) : inner_(inner) {}

  std::string ExecutablePath() override { return inner_.ExecutablePath(); }
  std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
  const DriveMap& Drives() const override { return inner_.Drives(); }
  std::string NativePathOf(std::string_view path) override { return inner_.NativePathOf(path); }
  DosError TryOpen(std::string_view path, DosAccess access, DosHandle& out) override {
    return inner_.TryOpen(path, access, out);
  }
  DosHandle Create(std::string_view path) override { return inner_.Create(path); }
  std::uint64_t Size(DosHandle h) override { return inner_.Size(h); }
  void Seek(DosHandle h, std::uint64_t offset) override { inner_.Seek(h, offset); }
  void ReadExact(DosHandle h, std::span<std::uint8_t> buf) override { inner_.ReadExact(h, buf); }
  std::size_t ReadSome(DosHandle h, std::span<std::uint8_t> buf) override {
    return inner_.ReadSome(h, buf);
  }
  void Write(DosHandle h, std::span<const std::uint8_t> buf) override { inner_.Write(h, buf); }
  using DosFiles::Write;
  void Truncate(DosHandle h) override { inner_.Truncate(h); }
  void Flush(DosHandle h) override { inner_.Flush(h); }
  void Close(DosHandle h) override { inner_.Close(h); }
  bool TryLock(DosHandle h) override { return inner_.TryLock(h); }
  bool StillNames(DosHandle h, std::string_view path) override {
    return inner_.StillNames(h, path);
  }
  DosHandle BeginReplace(DosHandle current, std::string_view target,
                         std::string_view temp_name) override {
    return inner_.BeginReplace(current, target, temp_name);
  }
  bool CommitReplace(DosHandle h) override { return inner_.CommitReplace(h); }
  void AbortReplace(DosHandle h) noexcept override { inner_.AbortReplace(h); }

 protected:
  DosFiles& inner() { return inner_; }

 private:
  DosFiles& inner_;
};

}  // namespace duskmire::testing
