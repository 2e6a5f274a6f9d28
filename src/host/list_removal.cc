#include "host/list_removal.h"

#include <array>
#include <utility>

#include "dos/scoped_handle.h"
#include "host/filtered_copy.h"
#include "host/install.h"
#include "host/shared_file.h"

namespace duskmire {
namespace {

constexpr std::string_view kListName = "3RDPARTY.DAT";
constexpr std::string_view kTempName = "3RDPARTY.$$$";

// How long a last line that another writer is still adding to may take to end before the
// rename: 20 looks, 5 ms apart.
constexpr int kUnendedWaits = 20;
constexpr unsigned kUnendedWaitMs = 5;

// The old list's grace after the rename: it is looked at every 2 ms, and followed until it
// has not grown for 50 ms, for at most 500 ms.
constexpr unsigned kGraceLookMs = 2;
constexpr int kGraceQuietLooks = 50 / kGraceLookMs;
constexpr int kGraceMostLooks = 500 / kGraceLookMs;

}  // namespace

// The copy's state, which the grace after the rename goes on with.
struct ListRemoval::Copying {
  Copying(DosFiles& files, DosHandle list, DosHandle temp, const Text& first, const Text& second)
      : reader(files, list, in, LfAlone::kEndsLine),
        writer(files, temp, out),
        copy(reader, &writer, first, second) {}
  // Large transfers keep a copy of a big list near the speed of the disk.
  std::array<char, 64 * 1024> in;
  std::array<char, 64 * 1024> out;
  DosLineReader reader;
  DosLineWriter writer;
  FilteredCopy copy;
};

ListRemoval::ListRemoval(const WorkWatch& watch, DosFiles& files, const Text& dir,
                         const Text& igm_path)
    : watch_(watch),
      files_(files),
      list_path_(std::string(dir.view()) + std::string(kListName)),
      command_(igm_path + kEntryProgram),
      description_(kEntryDescription) {}

ListRemoval::~ListRemoval() {
  // The new list first: a run waiting for the old one's lock then finds the new one free.
  if (new_list_.valid()) ScopedHandle let_go(files_, new_list_);
  if (list_.valid()) ScopedHandle let_go(files_, list_);
}

void ListRemoval::CopyAllThereIs(std::uint64_t total) {
  Copying& c = *copying_;
  while (c.copy.Step(/*hold_unended=*/true)) {
    watch_.CheckBreak();
    if (total != 0) watch_.Progress(c.reader.read_to(), total);
  }
}

bool ListRemoval::CopyWhatWasAdded(std::uint64_t total) {
  Copying& c = *copying_;
  bool grew = false;
  while (c.reader.AtFileEnd() && files_.Size(list_) > c.reader.read_to()) {
    c.reader.Resume();
    CopyAllThereIs(total);
    grew = true;
  }
  return grew;
}

RemovalOutcome ListRemoval::Run(RemovalRewrite rewrite) {
  for (;;) {
    // The list's open is tested before the copy is begun, so a missing list leaves no
    // 3RDPARTY.$$$ behind. It is opened for writing because only a writer may hold its
    // lock, and for the replace, so that a link is followed once, here.
    DosHandle opened;
    if (DosError e = OpenLocked(watch_, files_, list_path_, DosAccess::kReplace, opened);
        e.code != 0) {
      throw e;
    }
    list_ = opened;

    if (rewrite == RemovalRewrite::kOnlyWhenChanged) {
      auto buffer = std::make_unique<std::array<char, 64 * 1024>>();
      DosLineReader reader(files_, list_, *buffer, LfAlone::kEndsLine);
      FilteredCopy look(reader, nullptr, command_, description_);
      while (look.dropped() == 0 && look.Step()) {
        watch_.CheckBreak();
      }
      if (look.dropped() == 0) return {};
      files_.Seek(list_, 0);
    }

    const std::uint64_t size_at_start = files_.Size(list_);
    const DosHandle temp = files_.BeginReplace(list_, list_path_, kTempName);
    if (!temp.valid()) {
      // Another file took the list's name after the lock was seen held (a program that
      // takes no lock renamed it there): start again on that one.
      files_.Close(std::exchange(list_, DosHandle{}));
      continue;
    }
    std::uint64_t dropped = 0;
    try {
      copying_ = std::make_unique<Copying>(files_, list_, temp, command_, description_);
      Copying& c = *copying_;
      CopyAllThereIs(size_at_start);
      // Lines that LORD's nodes appended meanwhile are copied too, until a look at the
      // length finds nothing new.
      CopyWhatWasAdded(size_at_start);
      // A node's append that spans two pages of the system's cache shows its first part
      // first: when the list has grown and its last line has no end yet, that line gets a
      // moment to end before the rename (else the grace after it copies it once it has, or
      // as it stands at the end).
      for (int waits = 0; waits < kUnendedWaits && c.reader.read_to() > size_at_start &&
                          c.reader.given_to() < c.reader.read_to();
           ++waits) {
        watch_.Wait(kUnendedWaitMs);
        watch_.CheckBreak();
        CopyWhatWasAdded(size_at_start);
      }
      // A last line without a line end that nobody has added to goes as it stands.
      if (c.reader.read_to() <= size_at_start) {
        while (c.copy.Step()) {
        }
      }
      c.writer.Flush();
      // The copy goes to the disk before the last look at the list, so that the look and
      // the rename come close together; and the new list is locked before it has its name,
      // so that no other run of the program starts on it while lines still come over.
      files_.Flush(temp);
      while (!files_.TryLock(temp)) {
        watch_.Wait(kLockRetryMs);
        watch_.CheckBreak();
      }
      CopyWhatWasAdded(size_at_start);
      c.writer.Flush();
      dropped = c.copy.dropped();
    } catch (...) {
      // The copy goes first, whatever the caller does next.
      files_.AbortReplace(temp);
      copying_.reset();
      throw;
    }
    bool replaced = false;
    try {
      replaced = files_.CommitReplace(temp);
    } catch (const DosError&) {
      // Before the rename the handle is gone; after it (a failed flush of the directory)
      // it is the new list's, closed here.
      files_.AbortReplace(temp);
      copying_.reset();
      // A replace that the system refused until the user broke off (another program held
      // the list, and the tries for it end at a break) ends as the break: the list is as it
      // was.
      watch_.CheckBreak();
      throw;
    }
    if (!replaced) {
      // Another file took the name just before the rename: nothing was replaced.
      copying_.reset();
      files_.Close(std::exchange(list_, DosHandle{}));
      continue;
    }
    new_list_ = temp;
    return {true, dropped};
  }
}

void ListRemoval::Finish() {
  if (new_list_.valid()) FollowOldList();
  copying_.reset();
  if (new_list_.valid()) files_.Close(std::exchange(new_list_, DosHandle{}));
  if (list_.valid()) files_.Close(std::exchange(list_, DosHandle{}));
}

void ListRemoval::FollowOldList() {
  Copying& c = *copying_;
  // Each round copies what the old list gained; a write that fails takes that round's
  // lines back out of the new list, which stays whole.
  auto round = [&](auto&& copy) {
    const std::uint64_t mark = c.writer.written();
    const std::uint64_t length = files_.Size(new_list_);
    try {
      const bool grew = copy();
      c.writer.Flush();
      return grew;
    } catch (const DosError&) {
      PutBackNewList(length, c.writer.written() - mark);
      throw;
    }
  };
  for (int looks = 1, quiet = 0;; ++looks) {
    quiet = round([&] { return CopyWhatWasAdded(0); }) ? 0 : quiet + 1;
    if (quiet >= kGraceQuietLooks || looks >= kGraceMostLooks) break;
    watch_.Wait(kGraceLookMs);
    watch_.CheckBreak();
  }
  // A last line that is still without its end goes as it stands.
  round([&] {
    while (c.copy.Step()) {
    }
    return false;
  });
}

void ListRemoval::PutBackNewList(std::uint64_t length, std::uint64_t put) noexcept {
  // The new list has its name and others append to it too: it is cut back only while its
  // length is one that this run's own writes can have left.
  try {
    const std::uint64_t now = files_.Size(new_list_);
    if (now <= length || now > length + put) return;
    files_.Seek(new_list_, length);
    files_.Truncate(new_list_);
  } catch (const DosError&) {
  }
}

RemovalOutcome RemoveModuleLines(const WorkWatch& watch, DosFiles& files, const Text& dir,
                                 const Text& igm_path, RemovalRewrite rewrite) {
  ListRemoval removal(watch, files, dir, igm_path);
  const RemovalOutcome outcome = removal.Run(rewrite);
  removal.Finish();
  return outcome;
}

}  // namespace duskmire
