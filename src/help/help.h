// The two help pages of the setup program.
#pragma once

#include "console/console.h"

namespace duskmire {

// Clears the screen, shows page 1 and the "<MORE>" pause, then page 2 below it (the screen
// scrolls) and a second pause.
void ShowHelp(Console& con);

}  // namespace duskmire
