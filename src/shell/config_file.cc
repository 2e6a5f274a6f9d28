#include "shell/config_file.h"

#include <span>

namespace duskmire {
namespace {

std::span<std::uint8_t> Bytes(ModuleConfig& c) {
  return {reinterpret_cast<std::uint8_t*>(&c), sizeof c};
}

}  // namespace

Text ProgramDir(DosFiles& files) {
  Text path(files.ExecutablePath());
  while (!path.empty() && path.back() != '\\') path.Cut(path.size() - 1);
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
  ModuleConfig& c = state.record;
  c = ModuleConfig{};
  c.IgmPath.Set(ProgramDir(files));  // its first 40 characters
  c.MurkFights.Set(5);
  c.ShowIntro = 1;
  c.ExpertPrompts = 1;
}

void SaveConfig(DosFiles& files, ConfigState& state) {
  files.Seek(state.ConfigFile, 0);
  files.Write(state.ConfigFile, Bytes(state.record));
}

}  // namespace duskmire
