#include "shell/config_file.h"

#include <span>

#include "dos/scoped_handle.h"
#include "shell/text_routines.h"

namespace duskmire {
namespace {

std::span<std::uint8_t> Bytes(ModuleConfig& c) {
  return {reinterpret_cast<std::uint8_t*>(&c), sizeof c};
}

}  // namespace

Text ProgramDir(DosFiles& files) {
  Text path(files.ExecutablePath());
  while (!path.empty() && path.back() != '\\') path.Cut(path.size() - 1);
  // An installed program lies outside every drive (/usr/bin); the sysop starts it in the
  // module's directory, as a DOS sysop would start a setup program.
  if (path.empty()) path = AddBackslash(Text(files.CurrentDirectory()));
  return path;
}

void LoadConfig(DosFiles& files, ConfigState& state) {
  // The open alone is tested, and any failure leads to creating the file instead.
  DosHandle h;
  if (files.TryOpen(kConfigFileName, DosAccess::kReadWrite, h).code == 0) {
    if (files.Size(h) / sizeof(ModuleConfig) >= 1) {
      files.Seek(h, 0);
      files.ReadExact(h, Bytes(state.record));
      state.ConfigFile = h;
      return;
    }
    files.Close(h);
  }
  state.ConfigFile = files.Create(kConfigFileName);
  state.record = DefaultConfig(files);
}

ModuleConfig DefaultConfig(DosFiles& files) {
  ModuleConfig c{};
  c.IgmPath.Set(ProgramDir(files));  // its first 40 characters
  c.MurkFights.Set(5);
  c.ShowIntro = 1;
  c.ExpertPrompts = 1;
  return c;
}

PeekedConfig PeekConfig(DosFiles& files) {
  PeekedConfig peeked;
  DosHandle h;
  const DosError e = files.TryOpen(kConfigFileName, DosAccess::kRead, h);
  if (e.code == dos_code::kFileNotFound) {
    peeked.record = DefaultConfig(files);
    return peeked;
  }
  if (e.code != 0) throw e;
  ScopedHandle file(files, h);
  peeked.size = files.Size(h);
  if (peeked.size < sizeof(ModuleConfig)) {
    peeked.found = StoredConfig::kShort;
    peeked.record = DefaultConfig(files);
  } else {
    peeked.found = StoredConfig::kRecord;
    files.ReadExact(h, Bytes(peeked.record));
  }
  file.Close();
  return peeked;
}

void SaveConfig(DosFiles& files, ConfigState& state) {
  files.Seek(state.ConfigFile, 0);
  files.Write(state.ConfigFile, Bytes(state.record));
}

}  // namespace duskmire
