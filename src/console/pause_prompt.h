// The keyboard helpers of the console text layer: discarding keys typed ahead, and the
// "<MORE>" pause that ends an installation, a removal and each help page.
#pragma once

#include <functional>

#include "console/console.h"

namespace duskmire {

// Reads and drops every waiting key, both halves of an extended key included.
void FlushKeys(Console& con);

// Shows "<MORE>" in attribute 02h, waits for a key typed after it appeared, and wipes the
// prompt (cursor back where it began). The key stays waiting.
void WaitMore(Console& con);
// The same, with `meanwhile` run while the prompt is shown, before the wait for the key: a
// key typed while it runs ends the pause as soon as it returns. What it throws leaves the
// prompt on the screen.
void WaitMore(Console& con, const std::function<void()>& meanwhile);

}  // namespace duskmire
