#include "platform/posix/crash_removal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace duskmire::crash_removal {
namespace {

// Room for any name of a file system entry (NAME_MAX is 255 on Linux) and its NUL.
constexpr std::size_t kNameRoom = 256;

struct Slot {
  int dir_fd = -1;
  char name[kNameRoom] = {};
  // Invariant: 1 only while dir_fd and name describe a file of ours; set after them and
  // cleared before they change, so that a handler never sees half of either.
  volatile sig_atomic_t armed = 0;
};
Slot slot;

}  // namespace

void Arm(int dir_fd, std::string_view name) noexcept {
  slot.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (dir_fd < 0 || name.empty() || name.size() >= kNameRoom) return;
  std::memcpy(slot.name, name.data(), name.size());
  slot.name[name.size()] = '\0';
  slot.dir_fd = dir_fd;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot.armed = 1;
}

void Disarm() noexcept {
  slot.armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemoveNow() noexcept {
  if (!slot.armed) return;
  slot.armed = 0;
  const int saved_errno = errno;
  ::unlinkat(slot.dir_fd, slot.name, 0);
  errno = saved_errno;
}

}  // namespace duskmire::crash_removal
