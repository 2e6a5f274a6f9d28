// The rules for looking at the keyboard, written once for every device: a key test looks only
// while no key waits, a wait for a key ends at a key or a break, and a break is looked for at
// most every 20 ms by the device's clock (here a clock of the test's own).
#include "console/keyboard_device.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace duskmire {
namespace {

// A device whose input is what the test says arrives, on a clock the test moves.
class FakeInputDevice : public KeyboardDevice {
 public:
  // Keys and breaks the input holds for the next look or wait.
  std::vector<Key> input;
  unsigned input_breaks = 0;
  // What each blocking wait brings, one entry per wait (past the end: a Ctrl-C).
  std::deque<std::vector<Key>> arrivals;
  unsigned long outside_breaks = 0;
  std::int64_t now_ms = 1000;
  int looks = 0;
  int waits = 0;

  void Present(const Screen&) override {}
  void Bell() override {}
  void ToneOn(unsigned) override {}
  void ToneOff() override {}
  void Sleep(unsigned) override {}

 private:
  void Read(const std::vector<Key>& keys) {
    for (const Key& k : keys) keys_.Put(k);
    for (; input_breaks > 0; --input_breaks) keys_.PutBreak();
    NoteLook(now_ms);
  }
  void LookAtInput() override {
    ++looks;
    Read(input);
    input.clear();
  }
  void WaitForInput() override {
    ++waits;
    if (arrivals.empty()) {
      ++input_breaks;
      Read({});
      return;
    }
    Read(arrivals.front());
    arrivals.pop_front();
  }
  unsigned long BreaksFromOutside() const override { return outside_breaks; }
  std::int64_t LookClockMs() const override { return now_ms; }
};

TEST(KeyboardDeviceTest, AKeyTestLooksOnlyWhileNoKeyWaits) {
  FakeInputDevice device;
  EXPECT_FALSE(device.KeyAvailable());
  EXPECT_EQ(device.looks, 1);
  device.input = {{'a', 0}, {'b', 0}};
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_EQ(device.looks, 2);
  EXPECT_TRUE(device.KeyAvailable());
  EXPECT_EQ(device.looks, 2) << "a waiting key is answered from the buffer";
  EXPECT_EQ(device.TakeKey(), (Key{'a', 0}));
  EXPECT_EQ(device.TakeKey(), (Key{'b', 0}));
  EXPECT_EQ(device.waits, 0) << "the keys waited: no wait";
}

TEST(KeyboardDeviceTest, AWaitForAKeyEndsAtAKeyOrABreak) {
  FakeInputDevice device;
  device.arrivals = {{}, {}, {{'k', 0}}};  // woken twice for nothing, then a key
  device.WaitForKey();
  EXPECT_EQ(device.waits, 3);
  EXPECT_EQ(device.TakeKey(), (Key{'k', 0}));
  EXPECT_EQ(device.waits, 3);
  // Nothing more arrives: the next wait brings a Ctrl-C, and TakeKey gives the break key.
  EXPECT_EQ(device.TakeKey(), kBreakCameInstead);
  EXPECT_EQ(device.waits, 4);
  EXPECT_TRUE(device.TakeBreak());
  EXPECT_FALSE(device.TakeBreak());
  // A break from outside ends a wait before it blocks.
  device.outside_breaks = 1;
  device.WaitForKey();
  EXPECT_EQ(device.waits, 4);
  EXPECT_TRUE(device.TakeBreak());
}

TEST(KeyboardDeviceTest, ABreakIsLookedForAtMostEvery20Ms) {
  FakeInputDevice device;
  EXPECT_FALSE(device.TakeBreak());
  EXPECT_EQ(device.looks, 1) << "the first look is always due";
  device.input_breaks = 1;  // a Ctrl-C typed now
  for (int ms = 0; ms < 20; ++ms) {
    device.now_ms = 1000 + ms;
    EXPECT_FALSE(device.TakeBreak()) << ms << " ms after the last look";
  }
  EXPECT_EQ(device.looks, 1);
  device.now_ms = 1020;
  EXPECT_TRUE(device.TakeBreak()) << "20 ms after the last look";
  EXPECT_EQ(device.looks, 2);
  // Any look counts: a key test's restarts the 20 ms.
  device.now_ms = 1035;
  EXPECT_FALSE(device.KeyAvailable());
  device.input_breaks = 1;
  device.now_ms = 1054;
  EXPECT_FALSE(device.TakeBreak());
  device.now_ms = 1055;
  EXPECT_TRUE(device.TakeBreak());
}

TEST(KeyboardDeviceTest, ABreakFromOutsideNeedsNoLook) {
  FakeInputDevice device;
  EXPECT_FALSE(device.TakeBreak());
  device.outside_breaks = 1;
  EXPECT_TRUE(device.TakeBreak());
  EXPECT_EQ(device.looks, 1);
}

}  // namespace
}  // namespace duskmire
