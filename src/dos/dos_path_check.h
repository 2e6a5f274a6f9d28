// Whether a DOS program can use a directory as DUSKMIRE.DAT stores it.
//
// The module and LORD run under DOS (an emulator), and take IgmPath and LordPath
// as DOS paths. The setup program itself takes the system's paths too ("/srv/bbs/c/lord" is a
// path the system resolves), so a stored value can work here and still be useless to them. What
// they cannot use:
//   - a path of the system: one that begins with "/" (under DOS it would name a directory from the
//     root of the current drive, where the system's tree is not);
//   - a part that is no 8.3 name: more than eight characters before its dot or three after
//     it, a second dot, a blank, one of " * + , / : ; < = > ? [ ] |, a control code, or an
//     empty part ("C:\\LORD"); "." and ".." are parts DOS knows;
//   - a drive letter that is not one (A: to Z:), or a drive mapped nowhere.
// An empty path is the current directory and always usable. DOSBox's made-up names
// (LONGLO~2) are 8.3 names.
#pragma once

#include <string>
#include <string_view>

#include "dos/drive_map.h"

namespace duskmire {

// Why a DOS program could not use directory `path`, in a few words ("it is a path of this system",
// "BBS FILES is no 8.3 name", "drive D: is mapped nowhere"), or empty when it can. Code page
// 437 bytes above 7Fh are characters of names like any other.
std::string WhyDosCannotUse(std::string_view path, const DriveMap& drives);

}  // namespace duskmire
