// Placeholder until removal lands.
#include "host/uninstall.h"

namespace duskmire {

void UninstallModule(Console&, DosFiles&, const Text&, const Text&) {}

}  // namespace duskmire
