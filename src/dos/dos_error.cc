/*
 * Formats the report line from the code in decimal, padded to three digits, and the two location
 * words in hexadecimal.
 */
#include "dos/dos_error.h"

#include <cstdio>

namespace duskmire {

std::string RuntimeErrorReport(const DosError& e) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(e.code), static_cast<unsigned>(e.op),
                static_cast<unsigned>(e.detail));
  return buf;
}

}  // namespace duskmire
