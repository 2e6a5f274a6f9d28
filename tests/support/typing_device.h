// A scripted device that reads its batches from key scripts and records what the user sees
// each time the program blocks waiting for a key, with nothing waiting: the screen as last
// presented and the number of tones sounded so far.
//
// Key scripts: every character is a plain key of that code, except "<...>", which names one
// key: <Home> <End> <Left> <Right> <Up> <Down> <Ins> <Del> <F1> (extended keys), <BS> <Tab>
// <Enter> <Esc> <^Y> (codes 8, 9, 13, 27, 25), <xN> an extended key of second code N and
// <#N> the plain code N (both decimal). "<#60>" types a "<".
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "console/console_device.h"
#include "console/screen.h"
#include "support/scripted_device.h"

namespace duskmire::testing {

// The keys of a script; an unknown name fails the test that wrote it.
std::vector<Key> ParseKeys(std::string_view script);

// Each key of `script` as its own batch of `device`, typed when the program waits for it.
void TypeKeys(ScriptedDevice& device, std::string_view script);

class TypingDevice : public ScriptedDevice {
 public:
  struct Look {
    Screen screen;
    int tones = 0;
  };

  // Each key of `script` is its own batch, typed when the program waits for it.
  void Keys(std::string_view script);
  // All keys of `script` are one batch: typed ahead together.
  void Burst(std::string_view script);
  // Keys already in the keyboard buffer, before the program looks at it.
  void Waiting(std::string_view script);

  // looks()[i]: the screen while the program waited for the i-th batch (and, once every
  // batch was taken, while it waited for more).
  const std::vector<Look>& looks() const { return looks_; }

  void Present(const Screen& screen) override;

 private:
  void WaitForInput() override;

  Screen shown_;
  std::vector<Look> looks_;
};

}  // namespace duskmire::testing
