// The PC's keyboard buffer: its bound of a paste behind 15 keys typed ahead, the one bell
// per read that dropped keys, and the breaks counted apart from the keys.
#include "console/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace duskmire {
namespace {

// Repeats every 26 keys, so Letter(0) and Letter(26) are equal. A key lost or moved within the
// queue still shows up, because the letters after it no longer match their index.
Key Letter(std::size_t i) {
  return Key{static_cast<std::uint8_t>('a' + i % 26), 0};
}

TEST(KeyboardBufferTest, HoldsAPasteBehindTheKeysTypedAheadAndRingsOncePerReadThatDrops) {
  // The typed and kept counts below are literals built on a capacity of 270, so a changed capacity
  // must stop the build here.
  static_assert(KeyboardBuffer::kCapacity == 255 + 15);
  const struct {
    const char* what;
    std::size_t typed;
    std::size_t kept;
    bool bell;
  } cases[] = {
      {"one key", 1, 1, false},
      {"a paste of 255 behind 15", 270, 270, false},
      {"one key too many", 271, 270, true},
      {"a flood", 3000, 270, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardBuffer keys;
    for (std::size_t i = 0; i < c.typed; ++i) keys.Put(Letter(i));
    EXPECT_EQ(keys.EndRead(), c.bell);
    // EndRead reports the drop and clears the mark in the same call, so a second call without new
    // keys gives false.
    EXPECT_FALSE(keys.EndRead()) << "the bell is due once for the read";
    ASSERT_EQ(keys.size(), c.kept);
    // A full buffer refuses the newest key and keeps the oldest. With 271 typed, the first key out
    // is still Letter(0), 'a'. Had the oldest made room, it would be 'b'.
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(keys.Take(), Letter(i)) << "key " << i;
    EXPECT_TRUE(keys.empty());
  }
}

TEST(KeyboardBufferTest, KeysComeOutInTheirOrderAcrossTheEndOfTheRing) {
  KeyboardBuffer keys;
  std::size_t put = 0, taken = 0;
  // Three times round the ring, never quite full, in reads of 100 keys.
  while (put < 3 * KeyboardBuffer::kCapacity) {
    // At most 150 keys are left from the round before, so a read peaks at 250 of 270 and drops
    // nothing. The loop ends after nine reads, with 900 put and 750 taken.
    for (int i = 0; i < 100; ++i) keys.Put(Letter(put++));
    EXPECT_FALSE(keys.EndRead());
    while (keys.size() > 150) EXPECT_EQ(keys.Take(), Letter(taken++));
  }
  while (!keys.empty()) EXPECT_EQ(keys.Take(), Letter(taken++));
  EXPECT_EQ(taken, put);
}

TEST(KeyboardBufferTest, WithNoKeyTakeGivesTheBreakKey) {
  KeyboardBuffer keys;
  // Take doesn't block on an empty buffer. It returns a marker key, which callers must tell from a
  // typed one.
  EXPECT_EQ(keys.Take(), kBreakCameInstead);
  keys.Put(Key{'x', 0});
  EXPECT_EQ(keys.Take(), (Key{'x', 0}));
  EXPECT_EQ(keys.Take(), kBreakCameInstead);
}

TEST(KeyboardBufferTest, BreaksAreCountedApartAndNeverDropped) {
  KeyboardBuffer keys;
  for (std::size_t i = 0; i < 2 * KeyboardBuffer::kCapacity; ++i) keys.Put(Letter(i));
  keys.PutBreak();
  EXPECT_TRUE(keys.EndRead());
  EXPECT_TRUE(keys.BreakPending(0)) << "behind a full buffer";
  EXPECT_EQ(keys.size(), KeyboardBuffer::kCapacity) << "a break takes no key's room";
  // The argument is the total of breaks from outside. With 0, only the typed break can answer.
  EXPECT_TRUE(keys.TakeBreak(0));
  EXPECT_FALSE(keys.BreakPending(0));
  EXPECT_FALSE(keys.TakeBreak(0));
}

// Breaks from outside the keyboard come as the device's running total of them.
TEST(KeyboardBufferTest, EachBreakFromOutsideIsTakenOnceTheirsFirst) {
  KeyboardBuffer keys;
  keys.PutBreak();
  EXPECT_TRUE(keys.BreakPending(2));
  // The buffer remembers how many of the outside total it has already taken. With a total of 2 and
  // one typed break, three calls succeed: two for the outside breaks, then the typed one.
  EXPECT_TRUE(keys.TakeBreak(2));
  EXPECT_EQ(keys.typed_breaks(), 1u) << "the signal's first";
  EXPECT_TRUE(keys.TakeBreak(2));
  EXPECT_EQ(keys.typed_breaks(), 1u);
  EXPECT_TRUE(keys.TakeBreak(2));
  EXPECT_EQ(keys.typed_breaks(), 0u);
  EXPECT_FALSE(keys.BreakPending(2)) << "each of the two taken once";
  EXPECT_FALSE(keys.TakeBreak(2));
  EXPECT_TRUE(keys.BreakPending(3)) << "a third arrived";
  EXPECT_TRUE(keys.TakeBreak(3));
  EXPECT_FALSE(keys.TakeBreak(3));
}

// A whole read as a decoder gives it: keys, breaks and bells in any order.
TEST(KeyboardBufferTest, AReadRingsForItsBellsAndOnceForWhatItDropped) {
  const KeyInput a{KeyInput::kKey, {'a', 0}}, brk{KeyInput::kBreak}, bell{KeyInput::kBell};
  const struct {
    const char* what;
    std::vector<KeyInput> read;
    std::size_t kept;
    unsigned breaks;
    int bells;
  } cases[] = {
      {"keys", {a, a}, 2, 0, 0},
      {"a refused character among keys", {a, bell, a}, 2, 0, 1},
      {"two of them", {bell, bell}, 0, 0, 2},
      {"a Ctrl-C", {a, brk}, 1, 1, 0},
      {"a flood with a refused character and a Ctrl-C",
       [&] {
         // 279 keys overfill the buffer by nine, yet that costs one bell, and the refused
         // character adds the second. The Ctrl-C at the very end is still counted.
         std::vector<KeyInput> r(KeyboardBuffer::kCapacity + 9, a);
         r.push_back(bell);
         r.push_back(brk);
         return r;
       }(),
       KeyboardBuffer::kCapacity, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyboardBuffer keys;
    EXPECT_EQ(keys.PutRead(c.read), c.bells);
    EXPECT_EQ(keys.size(), c.kept);
    EXPECT_EQ(keys.typed_breaks(), c.breaks);
    EXPECT_EQ(keys.PutRead({}), 0) << "an empty read rings nothing";
  }
}

}  // namespace
}  // namespace duskmire
