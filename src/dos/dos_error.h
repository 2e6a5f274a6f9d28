// The stop on a failed file operation: the DOS error code and where it happened.
//
// main catches it, restores the terminal and writes "Runtime error NNN at XXXX:XXXX." with
// the code as exit status. The location is two 16-bit words: `op` names the operation
// (DosOp below) and `detail` the system's error number, errno or Windows error (0 when the
// system reported none, as for a short read or write), so "at 0002:000D" reads "create
// failed with EACCES". The paths and the reason are for the line in the system's terms
// that follows the report (error_words.h).
#pragma once

#include <cstdint>
#include <string>

namespace duskmire {

enum class DosOp : std::uint16_t {
  kOpen = 0x0001,
  kCreate = 0x0002,
  kRead = 0x0003,
  kWrite = 0x0004,
  kSeek = 0x0005,
  kSize = 0x0006,
  kTruncate = 0x0007,
  kClose = 0x0008,
  kFlush = 0x0009,    // fsync of a file or a directory
  kReplace = 0x000A,  // the rename of a crash-safe replace
  kLock = 0x000B,     // taking the advisory lock of a shared file
};

// DOS error codes that the program reports.
namespace dos_code {
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kTooManyOpenFiles = 4;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidHandle = 6;  // a handle that is not open
inline constexpr std::uint16_t kDiskRead = 100;     // a read returned fewer bytes than asked
inline constexpr std::uint16_t kDiskWrite = 101;    // a write wrote fewer bytes (disk full)
inline constexpr std::uint16_t kWriteProtected = 150;
inline constexpr std::uint16_t kDriveNotReady = 152;
inline constexpr std::uint16_t kWriteFault = 160;
inline constexpr std::uint16_t kReadFault = 161;
inline constexpr std::uint16_t kGeneralFailure = 162;

// The critical error of a failing device (an I/O error the system reports): a read fault on a read,
// a write fault on a write, a general failure in any other operation.
constexpr std::uint16_t DeviceFault(DosOp op) {
  return op == DosOp::kRead ? kReadFault : op == DosOp::kWrite ? kWriteFault : kGeneralFailure;
}
}  // namespace dos_code

struct DosError {
  std::uint16_t code = 0;
  DosOp op = DosOp::kOpen;
  std::uint16_t detail = 0;
  // What the backend knew of the failure, each empty where it knew nothing:
  std::string dos_path{};     // the DOS path given to the operation, or that of its open file
  std::string native_path{};  // the system's file (or directory) it was taken for
  std::string reason{};       // the system's words for what went wrong ("No space left on device")
};

// "Runtime error 005 at 0002:000D." followed by CR LF.
std::string RuntimeErrorReport(const DosError& e);

}  // namespace duskmire
