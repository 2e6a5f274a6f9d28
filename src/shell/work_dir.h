// -C DIR: the directory the program works in, entered before anything else happens, so that
// DIR is the current directory for every rule (DUSKMIRE.DAT, an empty LordPath, the module
// directory a first run offers, relative host paths of the other options).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace duskmire {

// Enters each of `dirs` in turn (a relative one from the one before; on Windows the names
// are UTF-8). Returns 0, or after one line on `err` the DOS code of the failure: 3 (path not
// found) for a directory that does not exist or is no directory, 5 (access denied), 4 (too
// many open files).
int EnterWorkDirs(const std::vector<std::string>& dirs, std::FILE* err);

}  // namespace duskmire
