/*
 * Asks WhyDosCannotUse about both stored directories under the given drive map and turns each
 * reason it returns into one line of text, leaving the record unchanged.
 */
#include "shell/stored_paths.h"

#include "dos/dos_path_check.h"
#include "dos/error_words.h"

namespace duskmire {

std::vector<std::string> UnusableStoredPaths(const ModuleConfig& config, const DriveMap& drives) {
  std::vector<std::string> lines;
  const struct {
    const char* name;
    Text value;
  } stored[] = {{"IgmPath", config.IgmPath.Get()}, {"LordPath", config.LordPath.Get()}};
  for (const auto& [name, value] : stored) {
    const std::string why = WhyDosCannotUse(value.view(), drives);
    // An empty reason means that the path is usable.
    if (why.empty()) continue;
    lines.push_back(std::string(name) + " " + ForTerminal(value.view()) +
                    " is no path a DOS program can use: " + why);
  }
  return lines;
}

}  // namespace duskmire
