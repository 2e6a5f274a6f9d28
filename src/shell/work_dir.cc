/*
 * Moves the process into each given directory in turn and reports a failure as a DOS error code.
 */
#include "shell/work_dir.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "dos/dos_error.h"
#include "shell/options.h"

namespace duskmire {
namespace {

std::uint16_t DosCodeOf(const std::error_code& ec) {
  if (ec == std::errc::permission_denied) return dos_code::kAccessDenied;
  if (ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system) {
    return dos_code::kTooManyOpenFiles;
  }
  return dos_code::kPathNotFound;
}

}  // namespace

// Stops at the first failure and leaves the process where it got to: given "/srv" and then a
// missing "bbs", it returns 3 and stays in /srv.
int EnterWorkDirs(const std::vector<std::string>& dirs, std::FILE* err) {
  for (const std::string& dir : dirs) {
    std::error_code ec;
    // A char8_t string makes path read the bytes as UTF-8 on Windows too.
    const std::u8string name(dir.begin(), dir.end());
    std::filesystem::current_path(std::filesystem::path(name), ec);
    if (!ec) continue;
    const std::uint16_t code = DosCodeOf(ec);
    std::fprintf(err, "%.*s: Runtime error %03u: -C %s: %s\n",
                 static_cast<int>(kProgramName.size()), kProgramName.data(),
                 static_cast<unsigned>(code), ShownArgument(dir).c_str(), ec.message().c_str());
    return code;
  }
  return 0;
}

}  // namespace duskmire
