#include "host/dos_lines.h"

#include <algorithm>
#include <cstring>

namespace duskmire {
namespace {

constexpr char kCtrlZ = 0x1A;

std::span<std::uint8_t> AsBytes(std::span<char> s) {
  return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

DosLineReader::DosLineReader(DosFiles& files, DosHandle h, std::span<char> buffer)
    : files_(files), handle_(h), buffer_(buffer) {}

bool DosLineReader::Fill() {
  if (pos_ < end_) return true;
  if (at_eof_ || stopped_) return false;
  std::size_t n = files_.ReadSome(handle_, AsBytes(buffer_));
  if (n == 0) {
    // The buffer keeps the bytes already read, so a rewind into them needs no reading.
    at_eof_ = true;
    return false;
  }
  block_start_ += end_;
  pos_ = 0;
  end_ = n;
  // One search per block for the end of the text, rather than one per line.
  const void* eot = std::memchr(buffer_.data(), kCtrlZ, n);
  text_end_ = eot ? static_cast<const char*>(eot) - buffer_.data() : n;
  return true;
}

bool DosLineReader::NextLine() {
  if (in_line_) {
    bool last = false;
    while (!last) NextPiece(last);
  }
  if (skip_lf_) {
    skip_lf_ = false;
    if (Fill() && buffer_[pos_] == '\n') ++pos_;
  }
  if (!Fill()) return false;
  if (pos_ == text_end_) {
    stopped_ = true;
    return false;
  }
  line_start_ = block_start_ + pos_;
  in_line_ = true;
  return true;
}

std::string_view DosLineReader::NextPiece(bool& last) {
  if (!Fill()) {
    // The file ended inside the line: a last line without a line end.
    last = true;
    in_line_ = false;
    return {};
  }
  const char* begin = buffer_.data() + pos_;
  const std::size_t avail = text_end_ - pos_;
  const void* cr = std::memchr(begin, '\r', avail);
  std::size_t stop = cr ? static_cast<const char*>(cr) - begin : avail;
  if (cr == nullptr && text_end_ < end_) {
    // A Ctrl-Z ends the line and the text.
    pos_ = text_end_;
    stopped_ = true;
    last = true;
    in_line_ = false;
    return {begin, stop};
  }
  if (cr != nullptr) {
    pos_ += stop + 1;
    skip_lf_ = true;
    last = true;
    in_line_ = false;
    return {begin, stop};
  }
  pos_ = end_;
  last = false;
  return {begin, stop};
}

void DosLineReader::RewindLine() {
  stopped_ = false;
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
  at_eof_ = false;
}

LineSearch::LineSearch(const Text& needle) : needle_(needle) {
  // The classic prefix function: failure_[i] for each prefix needle_[0, i].
  std::size_t k = 0;
  for (std::size_t i = 1; i < needle_.size(); ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = failure_[k - 1];
    if (needle_[i] == needle_[k]) ++k;
    failure_[i] = static_cast<std::uint8_t>(k);
  }
  Reset();
}

bool LineSearch::Feed(std::string_view piece) {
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
  return line.find(needle_.view()) != std::string_view::npos;
}

DosLineWriter::DosLineWriter(DosFiles& files, DosHandle h, std::span<char> buffer)
    : files_(files), handle_(h), buffer_(buffer) {}

void DosLineWriter::PutLine(std::string_view line) {
  if (line.size() + 2 <= buffer_.size() - used_) {
    // The common case: the whole line and its end fit behind what is buffered.
    char* at = buffer_.data() + used_;
    std::memcpy(at, line.data(), line.size());
    at[line.size()] = '\r';
    at[line.size() + 1] = '\n';
    used_ += line.size() + 2;
    return;
  }
  Put(line);
  EndLine();
}

void DosLineWriter::Put(std::string_view piece) {
  while (!piece.empty()) {
    if (used_ == 0 && piece.size() >= buffer_.size()) {
      // A piece as large as the buffer goes to the file as it is, without a copy.
      files_.Write(handle_,
                   std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
      return;
    }
    if (used_ == buffer_.size()) Flush();
    std::size_t n = std::min(piece.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, piece.data(), n);
    used_ += n;
    piece.remove_prefix(n);
  }
}

void DosLineWriter::Flush() {
  if (used_ == 0) return;
  files_.Write(handle_, std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), used_));
  used_ = 0;
}

}  // namespace duskmire
