#include "host/block_search.h"

#include <algorithm>
#include <array>

#include "base/pc_keys.h"

namespace duskmire {
namespace {

// A text that holds a line end or the end of the text, or outgrows the window, is in no line.
bool Holdable(std::string_view text) {
  constexpr char kLineEnders[] = {'\r', '\n', static_cast<char>(pc::kCtrlZ)};
  return text.size() <= kLineWindow &&
         text.find_first_of(std::string_view(kLineEnders, 3)) == std::string_view::npos;
}

}  // namespace

BlockSearch::BlockSearch(const Text& first, const Text& second) {
  const Text* texts[2] = {&first, &second};
  for (int t = 0; t < 2; ++t) {
    needles_[t].text = std::string(texts[t]->view());
    needles_[t].on = Holdable(needles_[t].text);
  }
}

void BlockSearch::Learn(std::string_view sample) {
  std::array<std::size_t, 256> seen{};
  for (const char c : sample) ++seen[static_cast<unsigned char>(c)];
  for (Needle& n : needles_) {
    for (std::size_t i = 0; i < n.text.size(); ++i) {
      if (seen[static_cast<unsigned char>(n.text[i])] <
          seen[static_cast<unsigned char>(n.text[n.anchor])]) {
        n.anchor = i;
      }
    }
  }
}

bool BlockSearch::InWindow(std::string_view window) const {
  for (const Needle& n : needles_) {
    if (n.on && window.find(n.text) != std::string_view::npos) return true;
  }
  return false;
}

std::size_t BlockSearch::Find(const Needle& n, std::string_view block, std::size_t from) {
  const std::size_t m = n.text.size();
  if (m == 0) return from;
  const char key = n.text[n.anchor];
  for (std::size_t at = from + n.anchor; at < block.size(); ++at) {
    at = block.find(key, at);
    if (at == std::string_view::npos) break;
    const std::size_t start = at - n.anchor;
    if (block.compare(start, m, n.text) == 0) return start;
  }
  return block.size();
}

BlockSearch::Scan::Scan(const BlockSearch& search, std::string_view block)
    : search_(search), block_(block) {}

std::size_t BlockSearch::Scan::NextLine(std::size_t p) const {
  // The block ends in a line end, so one stands at or after p.
  const std::size_t cr = std::min(block_.find('\r', p), block_.size());
  const std::size_t lf = block_.substr(0, cr).find('\n', p);
  if (lf != std::string_view::npos) return lf + 1;
  return cr + 1 < block_.size() && block_[cr + 1] == '\n' ? cr + 2 : cr + 1;
}

std::size_t BlockSearch::Scan::NextOdd(std::size_t from) const {
  const std::size_t size = block_.size();
  if (from >= size) return size;
  const char* d = block_.data();
  // A line starts at `from`: an LF there has no CR before it that it could belong to.
  if (d[from] == '\n') return from;
  // Behind that, every CR must have an LF right after it and every LF a CR right before
  // it: a pair of neighbours where only one holds is a lone line end. Most blocks have
  // none, so the pairs are looked at a stride at a time, without a branch within a stride.
  constexpr std::size_t kStride = 64;
  const std::size_t pairs = size - 1;  // (i, i + 1) for i < pairs
  std::size_t i = from;
  for (; i + kStride <= pairs; i += kStride) {
    unsigned char odd = 0;
    for (std::size_t k = 0; k < kStride; ++k) {
      odd |= static_cast<unsigned char>((d[i + k] == '\r') ^ (d[i + k + 1] == '\n'));
    }
    if (odd != 0) break;
  }
  for (; i < pairs; ++i) {
    if ((d[i] == '\r') != (d[i + 1] == '\n')) return d[i] == '\r' ? i : i + 1;
  }
  // A CR that ends the block: its LF, if any, is in the next one.
  return d[size - 1] == '\r' ? size - 1 : size;
}

BlockSearch::Scan::Drop BlockSearch::Scan::NextDrop(int text, std::size_t from) const {
  const Needle& n = search_.needles_[text];
  const std::size_t size = block_.size();
  if (!n.on) return {size, size};
  const std::size_t m = n.text.size();
  for (std::size_t p = from; p < size;) {
    const std::size_t hit = search_.Find(n, block_, p);
    if (hit >= size) break;
    // The hit counts when its line starts at `lo` or later, no further back than the window's
    // length from the hit's end: the line end before the line stands at lo - 1 or later, or
    // the line begins at p itself, at or after `lo`.
    const std::size_t lo = hit + m > kLineWindow ? hit + m - kLineWindow : 0;
    const std::size_t look = lo > p ? lo - 1 : p;
    const std::size_t before = block_.substr(look, hit - look).find_last_of("\r\n");
    const std::size_t next = NextLine(hit + m);
    if (before != std::string_view::npos) return {look + before + 1, next};
    if (lo <= p) return {p, next};
    // Further on in the line than DOS reads it; later hits in the line are further still.
    p = next;
  }
  return {size, size};
}

BlockSearch::Mark BlockSearch::Scan::Next() {
  const std::size_t size = block_.size();
  if (pos_ >= size) return {Mark::Kind::kEnd, size, size};
  if (!known_ || odd_ < pos_) odd_ = NextOdd(pos_);
  for (int t = 0; t < 2; ++t) {
    if (!known_ || drop_[t].start < pos_) drop_[t] = NextDrop(t, pos_);
  }
  known_ = true;
  const Drop& drop = drop_[0].start <= drop_[1].start ? drop_[0] : drop_[1];
  // A line end before the next line to leave out is put right first; one that ends that
  // line goes with it.
  if (odd_ < drop.start) {
    const Mark::Kind kind = block_[odd_] == '\r' ? Mark::Kind::kLoneCr : Mark::Kind::kLoneLf;
    pos_ = odd_ + 1;
    return {kind, odd_, pos_};
  }
  if (drop.start >= size) {
    pos_ = size;
    return {Mark::Kind::kEnd, size, size};
  }
  pos_ = drop.next;
  return {Mark::Kind::kLine, drop.start, drop.next};
}

}  // namespace duskmire
