#include "host/dos_line_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/pc_keys.h"

namespace duskmire {
namespace {

std::span<std::uint8_t> AsBytes(std::span<char> s) {
  return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

// The place of the first CR (or, with `lf_ends`, LF) among the `n` characters at `s`, or n.
std::size_t LineEnd(const char* s, std::size_t n, bool lf_ends) {
  const std::string_view text(s, n);
  const std::size_t cr = std::min(text.find('\r'), n);
  return lf_ends ? std::min(text.substr(0, cr).find('\n'), cr) : cr;
}

}  // namespace

DosLineReader::DosLineReader(DosFiles& files, DosHandle h, std::span<char> buffer, LfAlone lf)
    : files_(files), handle_(h), buffer_(buffer), lf_ends_(lf == LfAlone::kEndsLine) {}

void DosLineReader::Refill(std::size_t keep_from) {
  const std::size_t kept = end_ - keep_from;
  if (keep_from > 0) {
    // The unfinished line moves to the front, so that none of it is read a second time.
    std::memmove(buffer_.data(), buffer_.data() + keep_from, kept);
    block_start_ += keep_from;
    pos_ -= keep_from;
    end_ = kept;
  }
  const std::size_t n = files_.ReadSome(handle_, AsBytes(buffer_.subspan(kept)));
  if (n == 0) {
    at_eof_ = true;
    text_end_ = end_;
    return;
  }
  read_to_ = std::max(read_to_, block_start_ + kept + n);
  // One search per read for the end of the text, rather than one per line.
  const void* eot = std::memchr(buffer_.data() + kept, pc::kCtrlZ, n);
  end_ = kept + n;
  text_end_ = eot ? static_cast<std::size_t>(static_cast<const char*>(eot) - buffer_.data()) : end_;
}

bool DosLineReader::Available() {
  if (pos_ < end_) return true;
  if (!MayRead()) return false;
  // Nothing before pos_ is needed any more.
  Refill(pos_);
  return pos_ < end_;
}

void DosLineReader::SkipLf() {
  // At the end of what the file holds so far the question stays open: a file that grows
  // may still bring the LF of this CR LF.
  if (!skip_lf_ || !Available()) return;
  skip_lf_ = false;
  if (pos_ < text_end_ && buffer_[pos_] == '\n') ++pos_;
}

bool DosLineReader::NextLine() {
  if (in_line_) {
    bool last = false;
    while (!last) NextPiece(last);
  }
  SkipLf();
  if (!Available() || pos_ == text_end_) return false;
  line_start_ = block_start_ + pos_;
  in_line_ = true;
  return true;
}

std::string_view DosLineReader::NextPiece(bool& last) {
  for (;;) {
    const char* begin = buffer_.data() + pos_;
    const std::size_t avail = text_end_ - pos_;
    if (const std::size_t stop = LineEnd(begin, avail, lf_ends_); stop < avail) {
      pos_ += stop + 1;
      skip_lf_ = begin[stop] == '\r';
      last = true;
      in_line_ = false;
      line_ended_ = true;
      return {begin, stop};
    }
    if (!MayRead()) {
      // A Ctrl-Z, or the end of a file whose last line has no line end, ends the line.
      pos_ = text_end_;
      last = true;
      in_line_ = false;
      line_ended_ = false;
      return {begin, avail};
    }
    // No line end yet: keep the line from its start (so that a rewind costs no reading) when
    // it is in the buffer, else what has not been given, and read behind it.
    const bool line_here = line_start_ >= block_start_;
    std::size_t keep_from = line_here ? static_cast<std::size_t>(line_start_ - block_start_) : pos_;
    if (keep_from == 0 && end_ == buffer_.size()) {
      if (pos_ < end_) {
        // The buffer holds nothing but this line: hand it on and make room.
        pos_ = end_;
        last = false;
        return {begin, avail};
      }
      keep_from = pos_;
    }
    Refill(keep_from);
  }
}

std::string_view DosLineReader::NextLines() {
  if (in_line_) {
    bool last = false;
    while (!last) NextPiece(last);
  }
  SkipLf();
  for (;;) {
    const char* base = buffer_.data();
    // The last line end of the text in the buffer ends the block; usually it is less than a
    // line from the end.
    std::size_t cut = text_end_;
    while (cut > pos_ && base[cut - 1] != '\r' && (!lf_ends_ || base[cut - 1] != '\n')) --cut;
    if (cut > pos_) {
      if (base[cut - 1] == '\r') {
        if (cut == end_) {
          skip_lf_ = true;
        } else if (cut < text_end_ && base[cut] == '\n') {
          ++cut;
        }
      }
      std::string_view lines(base + pos_, cut - pos_);
      pos_ = cut;
      return lines;
    }
    if (!MayRead() || (pos_ == 0 && end_ == buffer_.size())) return {};
    Refill(pos_);
  }
}

void DosLineReader::RewindLine() {
  skip_lf_ = false;
  in_line_ = true;
  if (line_start_ >= block_start_ && line_start_ - block_start_ <= end_) {
    pos_ = static_cast<std::size_t>(line_start_ - block_start_);
    return;
  }
  files_.Seek(handle_, line_start_);
  block_start_ = line_start_;
  pos_ = 0;
  end_ = 0;
  text_end_ = 0;
  at_eof_ = false;
}

void DosLineReader::UnreadLine() {
  RewindLine();
  in_line_ = false;
}

}  // namespace duskmire
