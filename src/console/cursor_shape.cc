/*
 * Reduces a BIOS cursor shape to a number of scan lines, from which both the look and the
 * percentage are derived.
 */
#include "console/cursor_shape.h"

#include <algorithm>

namespace duskmire {
namespace {

constexpr int kCellLines = 8;
constexpr int kHidingBit = 0x20;
constexpr int kLineMask = 0x1F;
// The thinnest cursor a terminal shows as a block.
constexpr int kBlockLines = 4;

}  // namespace

int CursorLines(std::uint16_t shape) {
  const int first = shape >> 8;
  const int last = shape & 0xFF;
  if ((first & kHidingBit) != 0) return 0;
  const int top = first & kLineMask;
  const int bottom = last & kLineMask;
  if (top > bottom) return 0;
  // Both ends count: 0607h gives 7 - 6 + 1 = 2. With 0B0Ch both ends are clamped to 7, leaving one
  // line.
  return std::min(bottom, kCellLines - 1) - std::min(top, kCellLines - 1) + 1;
}

CursorLook LookOf(std::uint16_t shape) {
  const int lines = CursorLines(shape);
  if (lines == 0) return CursorLook::kHidden;
  return lines >= kBlockLines ? CursorLook::kBlock : CursorLook::kUnderline;
}

unsigned CursorPercent(std::uint16_t shape) {
  const unsigned lines = static_cast<unsigned>(CursorLines(shape));
  // Adding half the divisor rounds to nearest: one line gives (100 + 4) / 8 = 13.
  return (lines * 100 + kCellLines / 2) / kCellLines;
}

}  // namespace duskmire
