// The setup menu: one page that shows the settings of ModuleConfig and acts on one key at a
// time.
#pragma once

#include "shell/setup.h"

namespace duskmire {

// The main loop. One pass: drop the waiting keys (the key that ended a "<MORE>" pause among
// them), clear the screen in attribute 02h, draw the menu, read one key (a-z count as A-Z),
// act on it and save the record, whatever the key. Returns after the pass of Q or Esc.
//
// Keys 1 to 4 edit a setting in place on its row; 5 and 6 toggle; I, U and H install, remove
// and show the help; every other key, an extended one included, only saves and redraws.
// Editing the number of fights leaves EditFilter at FilterPrintable for the rest of the run.
void SetupMenu(SetupContext& ctx);

}  // namespace duskmire
