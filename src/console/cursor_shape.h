// The BIOS cursor shape (interrupt 10h function 01h, CX: high byte the first scan line, low
// byte the last, in a cell of 8 scan lines, 0 to 7) as a console other than the PC's shows it.
//
// Bit 5 of the first line hides the cursor, and so does a first line below the last (a VGA
// then shows none; a CGA split the cursor in two). Lines past the eighth are the last one (a
// VGA cell is taller than the CGA one the program's shapes are drawn for).
#pragma once

#include <cstdint>

namespace duskmire {

// How many of the cell's 8 scan lines the cursor covers: 1 to 8, 0 when it is hidden.
int CursorLines(std::uint16_t shape);

// The nearest of a terminal's cursor shapes: four lines or more are a block, fewer an
// underline.
enum class CursorLook : std::uint8_t { kUnderline, kBlock, kHidden };
CursorLook LookOf(std::uint16_t shape);

// The percentage of the cell the cursor fills, rounded: 13 to 100, 0 when it is hidden.
unsigned CursorPercent(std::uint16_t shape);

}  // namespace duskmire
