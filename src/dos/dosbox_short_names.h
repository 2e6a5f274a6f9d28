// The names DOSBox gives the system's files, as a DOS program under it sees them.
//
// DOSBox 0.74 (Debian's dosbox 0.74-3) shows a directory's entries to DOS programs under names
// of its own: the entry's name upper-cased (ASCII letters only), and, for a name that is
// no 8.3 name, a made-up one: spaces removed, the first letters of the name, "~", a number,
// and the first three letters of the last extension ("Long Lord Game" is LONGLO~1,
// "readme.markdown" README~1.MAR, ".profile" PROFIL~1). The numbers count, per prefix, in
// the order the system lists the directory, which is not sorted: the first such entry to be
// listed takes ~1, the next ~2, and from the tenth on the prefix loses a letter to the
// number (LONGN~10). The same name therefore changes when entries are added or removed, or
// when the tree is copied (a copy is listed in another order).
//
// This is DOSBox's own naming (its drive cache), step for step, including its ways with
// several dots, leading dots and names that collide after upper-casing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duskmire {

// The DOS names of the entries `native_names` of one directory, given in the order the
// system lists them ("." and ".." may be among them, as the system lists them too); one name for
// each, in the same order.
std::vector<std::string> DosboxNames(const std::vector<std::string>& native_names);

// Whether DOSBox shows an entry named `native_name` under that name, upper-cased (it is an
// 8.3 name), unless another entry of its directory has taken that name already.
bool DosboxKeepsName(std::string_view native_name);

// Whether `dos_name` has the form DOSBox's made-up names have: a "~" followed by digits,
// then the end or an extension ("LONGLO~2", "README~1.MAR"; any letter case). Only such a
// name can be one that no directory entry spells.
bool LooksLikeDosboxShortName(std::string_view dos_name);

}  // namespace duskmire
