#include "host/list_removal.h"

#include <array>
#include <memory>
#include <utility>

#include "dos/scoped_handle.h"
#include "host/filtered_copy.h"
#include "host/install.h"
#include "host/shared_file.h"

namespace duskmire {
namespace {

constexpr std::string_view kListName = "3RDPARTY.DAT";
constexpr std::string_view kTempName = "3RDPARTY.$$$";

// Large transfers keep a copy of a big list near the speed of the disk.
constexpr std::size_t kBufferSize = 64 * 1024;

// How long a last line that another writer is still adding to may take to end: 20 looks,
// 5 ms apart.
constexpr int kUnendedWaits = 20;
constexpr unsigned kUnendedWaitMs = 5;

struct CopyBuffers {
  std::array<char, kBufferSize> in;
  std::array<char, kBufferSize> out;
};

}  // namespace

ListRemoval::ListRemoval(const WorkWatch& watch, DosFiles& files, const Text& dir,
                         const Text& igm_path)
    : watch_(watch),
      files_(files),
      list_path_(std::string(dir.view()) + std::string(kListName)),
      command_(igm_path + kEntryProgram),
      description_(kEntryDescription) {}

RemovalOutcome ListRemoval::Run(RemovalRewrite rewrite) {
  // The list's open is tested before the copy is begun, so a missing list leaves no
  // 3RDPARTY.$$$ behind. It is opened for writing because only a writer may hold its lock.
  DosHandle opened;
  if (DosError e = OpenLocked(watch_, files_, list_path_, DosAccess::kReadWrite, opened);
      e.code != 0) {
    throw e;
  }
  list_ = opened;
  const DosHandle list = list_;
  auto buffers = std::make_unique<CopyBuffers>();

  if (rewrite == RemovalRewrite::kOnlyWhenChanged) {
    DosLineReader reader(files_, list, buffers->in, LfAlone::kEndsLine);
    FilteredCopy look(reader, nullptr, command_, description_);
    while (look.dropped() == 0 && look.Step()) {
      watch_.CheckBreak();
    }
    if (look.dropped() == 0) return {};
    files_.Seek(list, 0);
  }

  const std::uint64_t size_at_start = files_.Size(list);
  DosHandle temp = files_.BeginReplace(list, list_path_, kTempName);
  std::uint64_t dropped = 0;
  try {
    DosLineReader reader(files_, list, buffers->in, LfAlone::kEndsLine);
    DosLineWriter writer(files_, temp, buffers->out);
    FilteredCopy copy(reader, &writer, command_, description_);
    auto copy_all_there_is = [&] {
      while (copy.Step(/*hold_unended=*/true)) {
        watch_.CheckBreak();
        watch_.Progress(reader.read_to(), size_at_start);
      }
    };
    copy_all_there_is();
    // Lines that LORD's nodes appended meanwhile are copied too, until a look at the length
    // finds nothing new.
    auto copy_what_was_added = [&] {
      while (reader.AtFileEnd() && files_.Size(list) > reader.read_to()) {
        reader.Resume();
        copy_all_there_is();
      }
    };
    copy_what_was_added();
    // A node's append that spans two pages of the host's cache shows its first part first:
    // when the list has grown and its last line has no end yet, that line gets a moment to
    // end before it is copied as it stands.
    for (int waits = 0; waits < kUnendedWaits && reader.read_to() > size_at_start &&
                        reader.given_to() < reader.read_to();
         ++waits) {
      watch_.Wait(kUnendedWaitMs);
      watch_.CheckBreak();
      copy_what_was_added();
    }
    // A last line without a line end, now that nothing more is coming.
    while (copy.Step()) {
    }
    writer.Flush();
    dropped = copy.dropped();
  } catch (...) {
    // The copy goes first, whatever the caller does next.
    files_.AbortReplace(temp);
    throw;
  }
  try {
    files_.CommitReplace(temp);
  } catch (const DosError&) {
    // A replace that the system refused until the user broke off (another program held the
    // list, and the tries for it end at a break) ends as the break: the list is as it was.
    watch_.CheckBreak();
    throw;
  }
  return {true, dropped};
}

ListRemoval::~ListRemoval() {
  if (list_.valid()) ScopedHandle let_go(files_, list_);
}

void ListRemoval::Finish() {
  if (list_.valid()) files_.Close(std::exchange(list_, DosHandle{}));
}

RemovalOutcome RemoveModuleLines(const WorkWatch& watch, DosFiles& files, const Text& dir,
                                 const Text& igm_path, RemovalRewrite rewrite) {
  ListRemoval removal(watch, files, dir, igm_path);
  const RemovalOutcome outcome = removal.Run(rewrite);
  removal.Finish();
  return outcome;
}

}  // namespace duskmire
