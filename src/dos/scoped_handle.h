// An open DosHandle closed when it goes out of scope, for the paths that leave through a
// failure: that close's own failure is left unreported, since the first failure is the one
// that stops the program. The normal way out closes by Close(), which reports.
#pragma once

#include <utility>

#include "dos/dos_files.h"

namespace duskmire {

class ScopedHandle {
 public:
  ScopedHandle(DosFiles& files, DosHandle h) : files_(files), h_(h) {}
  ~ScopedHandle() {
    if (!h_.valid()) return;
    try {
      files_.Close(h_);
    } catch (const DosError&) {
    }
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  DosHandle get() const { return h_; }
  // Closes now and reports a failure; the handle is let go either way.
  void Close() { files_.Close(std::exchange(h_, DosHandle{})); }
  // Gives the handle up without closing it.
  DosHandle Release() { return std::exchange(h_, DosHandle{}); }

 private:
  DosFiles& files_;
  DosHandle h_;
};

}  // namespace duskmire
