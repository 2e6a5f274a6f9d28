// The one table from system (POSIX errno) errors to the DOS error codes the program reports.
//
// DOS reports "file not found" (2) and "path not found" (3) apart, where POSIX has only
// ENOENT; like DOS emulators, the caller probes the directory that should hold the name and
// says whether it exists. EIO carries the DOS critical-error class of the transfer: read
// fault (161) on a read, write fault (160) on a write, general failure (162) elsewhere.
#pragma once

#include <cstdint>

#include "dos/dos_error.h"

namespace duskmire {

// The DOS code for system error `err` raised by operation `op`. `parent_exists` matters only
// for ENOENT. Any error the table does not name is a general failure (162).
std::uint16_t DosCodeForErrno(int err, DosOp op, bool parent_exists = true);

}  // namespace duskmire
