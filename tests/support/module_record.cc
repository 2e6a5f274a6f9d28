/*
 * Writes and reads single fields of a record held as a string, with each setter returning the
 * builder so that calls chain. Bad input is reported through ADD_FAILURE, which marks the test
 * failed but lets the code run on, so each check is followed by a fallback that stays within the
 * record.
 */
#include "support/module_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace duskmire::testing {

RecordBuilder RecordBuilder::From(std::string bytes) {
  if (bytes.size() < kRecordSize) ADD_FAILURE() << "a record needs " << kRecordSize << " bytes";
  // Short input is padded with zeros so that the setters can index every field; longer input keeps
  // its tail.
  bytes.resize(std::max(bytes.size(), kRecordSize));
  RecordBuilder r;
  r.bytes_ = std::move(bytes);
  return r;
}

RecordBuilder& RecordBuilder::PutText(std::size_t at, std::size_t capacity, std::string_view text) {
  if (text.size() > capacity) {
    ADD_FAILURE() << "\"" << text << "\" is longer than its field's " << capacity << " characters";
    // Cutting the text keeps it from running into the field behind it.
    text = text.substr(0, capacity);
  }
  bytes_[at] = static_cast<char>(text.size());
  bytes_.replace(at + 1, text.size(), text);
  return *this;
}

RecordBuilder& RecordBuilder::IgmPath(std::string_view text) {
  return PutText(kIgmPathAt, 40, text);
}
RecordBuilder& RecordBuilder::LordPath(std::string_view text) {
  return PutText(kLordPathAt, 40, text);
}
RecordBuilder& RecordBuilder::IgmPassword(std::string_view text) {
  return PutText(kPasswordAt, 20, text);
}

RecordBuilder& RecordBuilder::MurkFights(std::int16_t fights) {
  // The unsigned copy gives the two's complement bits: -2 becomes 0xFFFE, stored as FE then FF.
  const auto bits = static_cast<std::uint16_t>(fights);
  bytes_[kFightsAt] = static_cast<char>(bits & 0xFF);
  bytes_[kFightsAt + 1] = static_cast<char>(bits >> 8);
  return *this;
}

RecordBuilder& RecordBuilder::ShowIntro(std::uint8_t flag) {
  bytes_[kShowIntroAt] = static_cast<char>(flag);
  return *this;
}

RecordBuilder& RecordBuilder::ExpertPrompts(std::uint8_t flag) {
  bytes_[kExpertPromptsAt] = static_cast<char>(flag);
  return *this;
}

RecordBuilder DefaultRecord(std::string_view igm_path) {
  RecordBuilder r;
  r.IgmPath(igm_path).MurkFights(5).ShowIntro(1).ExpertPrompts(1);
  return r;
}

std::string TextAt(std::string_view record, std::size_t at) {
  if (record.size() < kRecordSize) {
    ADD_FAILURE() << "a record of " << record.size() << " bytes";
    return {};
  }
  // The length byte is read as unsigned, so 200 stays 200 instead of turning negative. A length
  // that points past the record's end gives only the characters there are, since substr stops at
  // the end.
  return std::string(record.substr(at + 1, static_cast<std::uint8_t>(record[at])));
}

std::int16_t FightsIn(std::string_view record) {
  if (record.size() < kRecordSize) {
    ADD_FAILURE() << "a record of " << record.size() << " bytes";
    return 0;
  }
  const auto lo = static_cast<std::uint8_t>(record[kFightsAt]);
  const auto hi = static_cast<std::uint8_t>(record[kFightsAt + 1]);
  return static_cast<std::int16_t>(lo | (hi << 8));
}

}  // namespace duskmire::testing
