/*
 * Builds the needle's fallback table once, so that Feed can carry a partial match across pieces
 * without rereading a character.
 */
#include "host/line_search.h"

namespace duskmire {

LineSearch::LineSearch(const Text& needle) : needle_(needle) {
  // The classic prefix function: failure_[i] for each prefix needle_[0, i].
  std::size_t k = 0;
  for (std::size_t i = 1; i < needle_.size(); ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = failure_[k - 1];
    if (needle_[i] == needle_[k]) ++k;
    // For "abab" the table becomes 0, 0, 1, 2.
    failure_[i] = static_cast<std::uint8_t>(k);
  }
  Reset();
}

bool LineSearch::Feed(std::string_view piece) {
  // An empty needle leaves here too, so needle_[0] exists below.
  if (found_) return true;
  const std::size_t n = needle_.size();
  std::size_t k = matched_;
  for (char c : piece) {
    while (k > 0 && c != needle_[k]) k = failure_[k - 1];
    if (c == needle_[k] && ++k == n) {
      found_ = true;
      return true;
    }
  }
  matched_ = k;
  return false;
}

bool LineSearch::In(std::string_view line) const {
  // An empty needle is found at 0, agreeing with Feed.
  return line.find(needle_.view()) != std::string_view::npos;
}

}  // namespace duskmire
