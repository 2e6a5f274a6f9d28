/*
 * Turns key scripts into Key values and delivers them to the scripted device, while recording the
 * screen at each wait. ParseKeys does all the reading of scripts; TypeKeys, Burst and Waiting
 * differ only in how they hand the keys over. Present keeps the latest screen, and WaitForInput
 * stores it together with the tone count.
 */
#include "support/typing_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/pc_keys.h"

namespace duskmire::testing {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

// Names are compared exactly, so case matters. Extended keys carry their second code in the scan
// field; plain keys have 0 there.
constexpr NamedKey kNamedKeys[] = {
    {"Home", {pc::kExtended, pc::kScanHome}},
    {"End", {pc::kExtended, pc::kScanEnd}},
    {"Left", {pc::kExtended, pc::kScanLeft}},
    {"Right", {pc::kExtended, pc::kScanRight}},
    {"Up", {pc::kExtended, pc::kScanUp}},
    {"Down", {pc::kExtended, pc::kScanDown}},
    {"Ins", {pc::kExtended, pc::kScanIns}},
    {"Del", {pc::kExtended, pc::kScanDel}},
    {"F1", {pc::kExtended, pc::kScanF1}},
    {"BS", {pc::kBackspace, 0}},
    {"Tab", {pc::kTab, 0}},
    {"Enter", {pc::kEnter, 0}},
    {"Esc", {pc::kEsc, 0}},
    {"^Y", {pc::kCtrlY, 0}},
};

// Reads the numeric names: "x75" gives Key{pc::kExtended, 75} and "#60" gives Key{60, 0}. On
// false, `out` is left untouched.
bool NumberKey(std::string_view name, Key& out) {
  if (name.size() < 2 || (name[0] != 'x' && name[0] != '#')) return false;
  std::string digits(name.substr(1));
  char* end = nullptr;
  long n = std::strtol(digits.c_str(), &end, 10);
  // Trailing characters are refused, as in "x7a", and so is a number outside 0 to 255, which keeps
  // the cast below from losing bits.
  if (*end != '\0' || n < 0 || n > 255) return false;
  const auto code = static_cast<std::uint8_t>(n);
  out = name[0] == 'x' ? Key{pc::kExtended, code} : Key{code, 0};
  return true;
}

}  // namespace

std::vector<Key> ParseKeys(std::string_view script) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    // Only "<" is special; a ">" outside a name is an ordinary key.
    if (script[i] != '<') {
      keys.push_back(Key{static_cast<std::uint8_t>(script[i]), 0});
      continue;
    }
    const std::size_t close = script.find('>', i);
    if (close == std::string_view::npos) {
      ADD_FAILURE() << "unclosed key name in script \"" << script << "\"";
      return keys;
    }
    const std::string_view name = script.substr(i + 1, close - i - 1);
    Key key;
    bool found = NumberKey(name, key);
    for (const NamedKey& k : kNamedKeys) {
      if (k.name == name) {
        key = k.key;
        found = true;
      }
    }
    if (!found) ADD_FAILURE() << "unknown key <" << name << "> in script \"" << script << "\"";
    keys.push_back(key);
    // Leaves i on the ">", and the loop's increment steps past it.
    i = close;
  }
  return keys;
}

void TypeKeys(ScriptedDevice& device, std::string_view script) {
  for (const Key& k : ParseKeys(script)) {
    const char c = static_cast<char>(k.code);
    // Code 0 marks an extended key, which is told apart by its scan code alone.
    if (k.code == 0) {
      device.Extended(k.scan);
    } else {
      device.Type(std::string_view(&c, 1));
    }
  }
}

void TypingDevice::Keys(std::string_view script) {
  TypeKeys(*this, script);
}

void TypingDevice::Burst(std::string_view script) {
  bool first = true;
  // The first key opens the batch and the rest join it: "ab<Tab>" becomes Type, Also, Also.
  for (const Key& k : ParseKeys(script)) {
    const char c = static_cast<char>(k.code);
    if (k.code == 0) {
      first ? Extended(k.scan) : AlsoExtended(k.scan);
    } else {
      first ? Type(std::string_view(&c, 1)) : Also(std::string_view(&c, 1));
    }
    first = false;
  }
}

void TypingDevice::Waiting(std::string_view script) {
  for (const Key& k : ParseKeys(script)) keys_.Put(k);
}

void TypingDevice::Present(const Screen& screen) {
  ScriptedDevice::Present(screen);
  shown_ = screen;
}

void TypingDevice::WaitForInput() {
  // Recorded before the base class waits, so the wait that finds the script used up still leaves
  // its look.
  looks_.push_back(Look{shown_, CountTones()});
  ScriptedDevice::WaitForInput();
}

}  // namespace duskmire::testing
