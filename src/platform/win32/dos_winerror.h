// The one table from Windows errors (GetLastError) to the DOS error codes the program
// reports. Windows' own error numbers began as DOS's extended errors, so most of the table
// is the identity or DOS's own grouping:
//   2 3 4 5 6           the same numbers (file, path, too many files, access, handle)
//   19..31              the critical errors 150..162 (write-protected, unknown unit, not
//                       ready, ..., write fault, read fault, general failure), as the
//                       program's run-time errors number them
//   32 33               sharing and lock violations: access denied (5)
//   39 112              disk full: 101, the failed write
//   38                  end of file: 100, the short read
//   names that cannot be a path (15 123 161 206 53 67 267): path not found (3)
//   a drive or device that is gone (55 1112 1167): drive not ready (152)
//   an existing name, a link that leads nowhere, a missing privilege: access denied (5)
//   a device I/O error (1117): read fault on a read, write fault on a write, else general
// Any other error is a general failure (162).
#pragma once

#include <cstdint>

#include "dos/dos_error.h"

namespace duskmire {

std::uint16_t DosCodeForWinError(std::uint32_t err, DosOp op);

}  // namespace duskmire
