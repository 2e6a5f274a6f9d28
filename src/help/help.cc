// Placeholder until the help pages land.
#include "help/help.h"

namespace duskmire {

void ShowHelp(Console&) {}

}  // namespace duskmire
