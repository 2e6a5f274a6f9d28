// DUSKMIRE.DAT records for tests, built and read byte by byte at the file format's offsets
// rather than through ModuleConfig, so that a test comparing a file with one checks the
// layout as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace duskmire::testing {

inline constexpr std::size_t kRecordSize = 282;
// Where each field starts: a text field is a length byte and its characters.
inline constexpr std::size_t kIgmPathAt = 102;    // text, capacity 40
inline constexpr std::size_t kLordPathAt = 143;   // text, capacity 40
inline constexpr std::size_t kPasswordAt = 184;   // text, capacity 20
inline constexpr std::size_t kFightsAt = 205;     // signed 16-bit, little-endian
inline constexpr std::size_t kShowIntroAt = 232;  // one byte, non-zero is true
inline constexpr std::size_t kExpertPromptsAt = 233;

class RecordBuilder {
 public:
  // A record of kRecordSize bytes, each `fill`.
  explicit RecordBuilder(char fill = '\0') : bytes_(kRecordSize, fill) {}
  // Starts from `bytes` (at least a record; bytes past it are kept as a tail of the file).
  static RecordBuilder From(std::string bytes);

  // Each text setter writes the length byte and the characters; the bytes behind them keep
  // their value. A text longer than the field's capacity fails the test.
  RecordBuilder& IgmPath(std::string_view text);
  RecordBuilder& LordPath(std::string_view text);
  RecordBuilder& IgmPassword(std::string_view text);
  RecordBuilder& MurkFights(std::int16_t fights);
  RecordBuilder& ShowIntro(std::uint8_t flag);
  RecordBuilder& ExpertPrompts(std::uint8_t flag);

  const std::string& bytes() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT: written as a file

 private:
  RecordBuilder& PutText(std::size_t at, std::size_t capacity, std::string_view text);
  std::string bytes_;
};

// The record a new DUSKMIRE.DAT receives: `igm_path`, 5 fights, both flags 1, zeros elsewhere.
RecordBuilder DefaultRecord(std::string_view igm_path);

// The text of the field starting at `at` of `record`, as its length byte gives it.
std::string TextAt(std::string_view record, std::size_t at);
// MurkFights of `record`.
std::int16_t FightsIn(std::string_view record);

}  // namespace duskmire::testing
