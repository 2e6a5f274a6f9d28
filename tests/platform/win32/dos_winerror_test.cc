// Windows errors as DOS error codes.
#include "platform/win32/dos_winerror.h"

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"

namespace duskmire {
namespace {

// Feeds pairs of a Windows error and the operation that met it to DosCodeForWinError and compares
// the DOS code it returns; no file is touched, so the rows are independent of each other.
TEST(DosWinErrorTest, OneTableForEveryOperation) {
  // The operation is part of the key because one error can have several codes: ERROR_IO_DEVICE
  // gives 161 for a read, 160 for a write and 162 for a flush.
  struct Case {
    DWORD err;
    DosOp op;
    std::uint16_t code;
  };
  // Errors 2 to 6 keep their number. The rows from 19 to 31 add 131, so ERROR_NOT_READY, 21,
  // becomes 152 and ERROR_CRC, 23, becomes 154. The later rows follow no such sum, and each states
  // its code.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, DosOp::kOpen, 2},
      {ERROR_PATH_NOT_FOUND, DosOp::kOpen, 3},
      {ERROR_TOO_MANY_OPEN_FILES, DosOp::kOpen, 4},
      {ERROR_ACCESS_DENIED, DosOp::kCreate, 5},
      {ERROR_INVALID_HANDLE, DosOp::kRead, 6},
      {ERROR_WRITE_PROTECT, DosOp::kWrite, 150},  // 19: the first critical error
      {ERROR_BAD_UNIT, DosOp::kOpen, 151},
      {ERROR_NOT_READY, DosOp::kOpen, 152},
      {ERROR_CRC, DosOp::kRead, 154},
      {ERROR_SECTOR_NOT_FOUND, DosOp::kRead, 158},
      {ERROR_WRITE_FAULT, DosOp::kWrite, 160},
      {ERROR_READ_FAULT, DosOp::kRead, 161},
      {ERROR_GEN_FAILURE, DosOp::kFlush, 162},  // 31: the last one
      {ERROR_SHARING_VIOLATION, DosOp::kOpen, 5},
      {ERROR_LOCK_VIOLATION, DosOp::kWrite, 5},
      {ERROR_HANDLE_DISK_FULL, DosOp::kWrite, 101},
      {ERROR_DISK_FULL, DosOp::kWrite, 101},
      {ERROR_HANDLE_EOF, DosOp::kRead, 100},
      {ERROR_INVALID_NAME, DosOp::kOpen, 3},
      {ERROR_FILENAME_EXCED_RANGE, DosOp::kCreate, 3},
      {ERROR_BAD_NETPATH, DosOp::kOpen, 3},
      {ERROR_DIRECTORY, DosOp::kOpen, 3},
      {ERROR_FILE_EXISTS, DosOp::kCreate, 5},
      {ERROR_ALREADY_EXISTS, DosOp::kReplace, 5},
      {ERROR_CANT_RESOLVE_FILENAME, DosOp::kOpen, 5},
      {ERROR_NO_MEDIA_IN_DRIVE, DosOp::kOpen, 152},
      {ERROR_DEV_NOT_EXIST, DosOp::kOpen, 152},
      {ERROR_IO_DEVICE, DosOp::kRead, 161},
      {ERROR_IO_DEVICE, DosOp::kWrite, 160},
      {ERROR_IO_DEVICE, DosOp::kFlush, 162},
      {ERROR_NOT_ENOUGH_MEMORY, DosOp::kOpen, 162},
      {ERROR_INVALID_PARAMETER, DosOp::kLock, 162},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, so the message must identify the row by
    // its error and operation.
    EXPECT_EQ(DosCodeForWinError(c.err, c.op), c.code)
        << "error " << c.err << ", operation " << static_cast<int>(c.op);
  }
}

}  // namespace
}  // namespace duskmire
