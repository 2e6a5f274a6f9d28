#include "host/dos_line_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace duskmire {

DosLineWriter::DosLineWriter(DosFiles& files, DosHandle h, std::span<char> buffer)
    : files_(files), handle_(h), buffer_(buffer) {}

void DosLineWriter::Put(std::string_view piece) {
  while (!piece.empty()) {
    if (used_ == 0 && piece.size() >= buffer_.size()) {
      // A piece as large as the buffer goes to the file as it is, without a copy.
      files_.Write(handle_,
                   std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
      flushed_ += piece.size();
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
  flushed_ += used_;
  used_ = 0;
}

void DosLineWriter::TakeBack(std::uint64_t mark) {
  if (mark >= flushed_) {
    used_ = static_cast<std::size_t>(mark - flushed_);
    return;
  }
  used_ = 0;
  // What reached the file is cut off only while nothing but this writer has written to it.
  if (files_.Size(handle_) == flushed_) {
    files_.Seek(handle_, mark);
    files_.Truncate(handle_);
  }
  flushed_ = mark;
}

}  // namespace duskmire
