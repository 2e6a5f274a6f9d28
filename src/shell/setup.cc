#include "shell/setup.h"

#include <cstdint>

#include "shell/menu.h"

namespace duskmire {
namespace {

constexpr std::uint8_t kShutdownAttr = 0x07;  // light grey on black, for what follows the run

}  // namespace

void RunSetup(SetupContext& ctx) {
  LoadConfig(ctx.files, ctx.config);
  SetupMenu(ctx);
  ctx.console.TextAttr = kShutdownAttr;
  ctx.console.NewLine();
  ctx.console.Flush();
}

}  // namespace duskmire
