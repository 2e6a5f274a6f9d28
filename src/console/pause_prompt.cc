#include "console/pause_prompt.h"

#include <cstddef>
#include <string_view>

#include "base/text.h"
#include "console/colour_writer.h"

namespace duskmire {
namespace {

constexpr std::string_view kMorePrompt = "`02<MORE>";
constexpr std::size_t kMoreCells = ShownLength(kMorePrompt);

// Backspaces over the prompt, blanks over its cells, and backspaces to where it began.
Text MoreWipe() {
  Text wipe;
  for (std::size_t i = 0; i < kMoreCells; ++i) wipe += '\b';
  for (std::size_t i = 0; i < kMoreCells; ++i) wipe += ' ';
  for (std::size_t i = 0; i < kMoreCells; ++i) wipe += '\b';
  return wipe;
}

}  // namespace

void FlushKeys(Console& con) {
  while (con.KeyWaiting()) con.ReadKey();
}

void WaitMore(Console& con) {
  WaitMore(con, {});
}

void WaitMore(Console& con, const std::function<void()>& meanwhile) {
  WriteColored(con, kMorePrompt, 0);
  FlushKeys(con);
  if (meanwhile) {
    con.Flush();
    meanwhile();
  }
  con.WaitKey();
  con.Write(MoreWipe().view());  // one write
}

}  // namespace duskmire
