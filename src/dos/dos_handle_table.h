// The open files of one DOS file service, by handle number. As on DOS, a new file takes the
// lowest free handle, so the number of a closed handle comes back for the next open.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "dos/dos_files.h"

namespace duskmire {

template <class File>
class DosHandleTable {
 public:
  // The file `h` names, or null when it names none (never given out, or taken back).
  File* Find(DosHandle h) {
    if (h.id < 0 || static_cast<std::size_t>(h.id) >= files_.size() || !files_[h.id]) {
      return nullptr;
    }
    return &*files_[h.id];
  }

  // Keeps `f` under the lowest free handle, which it returns.
  DosHandle Keep(File f) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!files_[i]) {
        files_[i] = std::move(f);
        return DosHandle{static_cast<int>(i)};
      }
    }
    files_.push_back(std::move(f));
    return DosHandle{static_cast<int>(files_.size() - 1)};
  }

  // Takes the file `h` names out of the table; nothing when it names none.
  std::optional<File> Take(DosHandle h) {
    File* f = Find(h);
    if (f == nullptr) return std::nullopt;
    std::optional<File> out(std::move(*f));
    files_[h.id].reset();
    return out;
  }

  // Calls `fn` with every file still kept.
  template <class Fn>
  void ForEach(Fn fn) {
    for (auto& slot : files_) {
      if (slot) fn(*slot);
    }
  }

 private:
  std::vector<std::optional<File>> files_;  // indexed by DosHandle::id
};

}  // namespace duskmire
