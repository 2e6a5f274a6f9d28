// Placeholder until installation lands.
#include "host/install.h"

namespace duskmire {

void InstallModule(Console&, DosFiles&, const Text&, const Text&) {}
void AnnounceModule(Console&, DosFiles&, const Text&) {}

}  // namespace duskmire
