// DUSKMIRE.DAT: one 282-byte record at offset 0, no header. The module itself reads the
// same file when LORD runs it, so this layout is a file format shared with it: changing an
// offset or a size breaks every sysop's existing file and the module.
//
//   offset size  field           meaning
//        0  102  (module's)      not interpreted here; preserved
//      102   41  IgmPath         text, capacity 40: directory of the module's files
//      143   41  LordPath        text, capacity 40: directory of LORD's files
//      184   21  IgmPassword     text, capacity 20: empty means no password
//      205    2  MurkFights      signed 16-bit, little-endian: extra fights in the module
//      207   25  (module's)      not interpreted here; preserved
//      232    1  ShowIntro       boolean: 0 false, anything else true
//      233    1  ExpertPrompts   boolean
//      234   48  (module's)      not interpreted here; preserved
//
// A text field of capacity N is a length byte and N characters; the bytes behind the
// length are meaningless but are preserved as stored.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/text.h"
#include "dos/dos_files.h"

namespace duskmire {

template <std::size_t N>
struct TextField {
  static constexpr std::size_t kCapacity = N;
  std::uint8_t length;
  char chars[N];

  // The stored text. A length byte above N (a record written by other software) is read as
  // N, so a malformed length never reaches into the next field.
  Text Get() const { return Text(std::string_view(chars, std::min<std::size_t>(length, N))); }
  // Keeps the first N characters of `t`; the bytes behind them stay as they were.
  void Set(const Text& t) {
    length = static_cast<std::uint8_t>(std::min(t.size(), N));
    std::memcpy(chars, t.view().data(), length);
  }
};

struct LeInt16 {
  std::uint8_t lo, hi;
  std::int16_t Get() const { return static_cast<std::int16_t>(lo | (hi << 8)); }
  void Set(std::int16_t v) {
    lo = static_cast<std::uint8_t>(v & 0xFF);
    hi = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
  }
};

struct ModuleConfig {
  std::uint8_t Module0[102];
  TextField<40> IgmPath;
  TextField<40> LordPath;
  TextField<20> IgmPassword;
  LeInt16 MurkFights;
  std::uint8_t Module207[25];
  std::uint8_t ShowIntro;
  std::uint8_t ExpertPrompts;
  std::uint8_t Module234[48];
};
static_assert(sizeof(ModuleConfig) == 282, "DUSKMIRE.DAT holds a 282-byte record");
static_assert(offsetof(ModuleConfig, IgmPath) == 102 && offsetof(ModuleConfig, LordPath) == 143 &&
              offsetof(ModuleConfig, IgmPassword) == 184 &&
              offsetof(ModuleConfig, MurkFights) == 205 &&
              offsetof(ModuleConfig, ShowIntro) == 232 &&
              offsetof(ModuleConfig, ExpertPrompts) == 233);
static_assert(std::is_trivially_copyable_v<ModuleConfig>);

inline constexpr const char* kConfigFileName = "DUSKMIRE.DAT";

// The record in memory and its file, open from LoadConfig to the end of the run.
struct ConfigState {
  ModuleConfig record{};  // zeroed, as all state at start-up
  DosHandle ConfigFile;
};

// The directory of the running executable up to and including its last backslash; when the
// executable lies on no drive (an installed program, in /usr/bin), the current directory
// with its backslash ("C:\BBS\DUSKMIRE\"); empty when that lies on no drive either.
Text ProgramDir(DosFiles& files);

// The record a new DUSKMIRE.DAT receives: zeros, IgmPath ProgramDir (its first 40
// characters), MurkFights 5, ShowIntro and ExpertPrompts 1.
ModuleConfig DefaultConfig(DosFiles& files);

// Opens DUSKMIRE.DAT in the current directory and reads record 0; when it cannot be opened or
// holds less than a record, creates it empty and takes the defaults (nothing is written yet).
void LoadConfig(DosFiles& files, ConfigState& state);

// What DUSKMIRE.DAT holds, looked at without creating or changing anything (for the
// commands that only read it).
enum class StoredConfig {
  kRecord,   // a whole record, read
  kMissing,  // no such file: a run would create it
  kShort,    // fewer than 282 bytes: a run would empty it and start afresh
};
struct PeekedConfig {
  ModuleConfig record{};  // the stored record, or the defaults a run would take
  StoredConfig found = StoredConfig::kMissing;
  std::uint64_t size = 0;  // the file's length in bytes (kRecord, kShort)
};
// Reads record 0 of DUSKMIRE.DAT, opened for reading alone. A missing file or a short one
// gives the defaults. Any other failure to open (access denied, not a regular file) or to
// read stops (DosError).
PeekedConfig PeekConfig(DosFiles& files);

// Writes the record to offset 0 of the open file.
void SaveConfig(DosFiles& files, ConfigState& state);

}  // namespace duskmire
