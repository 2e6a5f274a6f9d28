#include "dos/dosbox_short_names.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/ascii.h"

namespace duskmire {
namespace {

// DOSBox's longest DOS name: eight letters, the dot and three.
constexpr std::size_t kDosNameLength = 12;
constexpr std::size_t kBaseLength = 8;

struct Entry {
  std::string short_name;
  int number = 0;  // the ~N of a made-up name; 0 for a name kept as it is
};

// A name of dots alone keeps its dots; otherwise a trailing dot goes (a file "NAME." is
// NAME to DOS).
void RemoveTrailingDot(std::string& name) {
  if (name.empty() || name.back() != '.') return;
  if (name.size() == 1 || (name.size() == 2 && name[0] == '.')) return;
  name.pop_back();
}

// The byte order DOSBox keeps its lists in (strcmp: bytes as unsigned).
int Compare(std::string_view a, std::string_view b) {
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Compares a name about to be shortened with a made-up name already given: only the letters
// before the "~", or as many as the new name would keep beside a number as long as that one.
int CompareShortName(std::string_view name, std::string_view short_name) {
  const std::size_t tilde = short_name.find('~');
  if (tilde == std::string_view::npos) return Compare(name, short_name);
  std::size_t count = tilde;
  const std::size_t number_size =
      std::min(short_name.substr(tilde).find('.'), short_name.size() - tilde);
  std::size_t name_base = std::min(name.find('.'), name.size());
  if (name_base > kBaseLength) name_base = kBaseLength;
  if (name_base > count + number_size) count = name_base - number_size;
  return Compare(name.substr(0, std::min(count, name.size())),
                 short_name.substr(0, std::min(count, short_name.size())));
}

class DirectoryCache {
 public:
  std::string Add(const std::string& native_name) {
    std::string upper = native_name;
    for (char& c : upper) c = UpperAscii(c);
    // Spaces go, and a name that had any is made up.
    const std::size_t before = upper.size();
    std::erase(upper, ' ');
    bool make_up = upper.size() != before;

    std::string_view name = upper;
    std::size_t dot = name.find('.');
    std::size_t base_length = name.size();
    if (dot != std::string_view::npos) {
      // An extension of more than three letters: the name is made up, without its leading
      // dots.
      if (name.size() - dot > 4) {
        while (!name.empty() && name[0] == '.') name.remove_prefix(1);
        make_up = true;
      }
      dot = name.find('.');
      base_length = dot != std::string_view::npos ? dot : name.size();
    }
    make_up = make_up || base_length > kBaseLength;
    if (!make_up) {
      // A name that another entry's DOS name already spells is made up too.
      std::string as_is(name);
      RemoveTrailingDot(as_is);
      make_up = std::binary_search(
          files_.begin(), files_.end(), as_is,
          [](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    }

    Entry entry;
    if (make_up) {
      entry.number = NextNumber(name);
      const std::string number = std::to_string(entry.number);
      const std::size_t keep = base_length + number.size() + 1 > kBaseLength
                                   ? kBaseLength - number.size() - 1
                                   : base_length;
      entry.short_name = std::string(name.substr(0, std::min(keep, name.size()))) + "~" + number;
      if (dot != std::string_view::npos) {
        entry.short_name += name.substr(name.rfind('.'), 4);
        if (entry.short_name.size() > kDosNameLength) entry.short_name.resize(kDosNameLength);
      }
      InsertSorted(made_up_, entry);
    } else {
      entry.short_name = std::string(name);
    }
    RemoveTrailingDot(entry.short_name);
    InsertSorted(files_, entry.short_name);
    return entry.short_name;
  }

 private:
  // The number for a new made-up name: one more than the last of the made-up names that
  // share its prefix, found by DOSBox's binary search of its sorted list.
  int NextNumber(std::string_view name) const {
    if (made_up_.empty()) return 1;
    std::ptrdiff_t low = 0;
    std::ptrdiff_t high = static_cast<std::ptrdiff_t>(made_up_.size()) - 1;
    int found = 0;
    while (low <= high) {
      std::ptrdiff_t mid = (low + high) / 2;
      const int res = CompareShortName(name, made_up_[static_cast<std::size_t>(mid)].short_name);
      if (res > 0) {
        low = mid + 1;
      } else if (res < 0) {
        high = mid - 1;
      } else {
        do {
          found = made_up_[static_cast<std::size_t>(mid)].number;
          ++mid;
        } while (static_cast<std::size_t>(mid) < made_up_.size() &&
                 CompareShortName(name, made_up_[static_cast<std::size_t>(mid)].short_name) == 0);
        break;
      }
    }
    return found + 1;
  }

  // Before the first name that sorts after it, as DOSBox inserts.
  static void InsertSorted(std::vector<Entry>& list, Entry entry) {
    auto at = std::upper_bound(list.begin(), list.end(), entry, [](const Entry& a, const Entry& b) {
      return Compare(a.short_name, b.short_name) < 0;
    });
    list.insert(at, std::move(entry));
  }
  static void InsertSorted(std::vector<std::string>& list, std::string name) {
    auto at = std::upper_bound(
        list.begin(), list.end(), name,
        [](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
    list.insert(at, std::move(name));
  }

  std::vector<std::string> files_;  // every DOS name given so far, sorted
  std::vector<Entry> made_up_;      // the made-up ones, sorted
};

}  // namespace

std::vector<std::string> DosboxNames(const std::vector<std::string>& native_names) {
  DirectoryCache cache;
  std::vector<std::string> names;
  names.reserve(native_names.size());
  for (const std::string& native : native_names) names.push_back(cache.Add(native));
  return names;
}

bool DosboxKeepsName(std::string_view native_name) {
  // Alone in its directory, no other entry can have its name.
  std::string upper(native_name);
  for (char& c : upper) c = UpperAscii(c);
  return DosboxNames({std::string(native_name)})[0] == upper;
}

bool LooksLikeDosboxShortName(std::string_view dos_name) {
  const std::size_t tilde = dos_name.find('~');
  if (tilde == std::string_view::npos || tilde == 0) return false;
  std::size_t i = tilde + 1;
  const std::size_t digits_from = i;
  while (i < dos_name.size() && dos_name[i] >= '0' && dos_name[i] <= '9') ++i;
  if (i == digits_from) return false;
  return i == dos_name.size() || dos_name[i] == '.';
}

}  // namespace duskmire
