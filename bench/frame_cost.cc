// frame_cost: the CPU time of the presenter's frames, in a loop, for the screens the real
// setup program shows: the first frame of the menu (on a cleared terminal), and the frame
// of a toggle. Start-up pays for the first; every key for one like the second.
//
//   frame_cost [ROUNDS [first|toggle]]   (both frames when no name is given)
//     prints: frame=NAME bytes=B median_ns=N min_ns=M
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/posix/posix_dos_files.h"
#include "platform/posix/terminal_presenter.h"
#include "shell/setup.h"
#include "support/scripted_device.h"

namespace {

using duskmire::Screen;

// Keeps the screen shown at every wait for a key.
class Recorder : public duskmire::ScriptedDevice {
 public:
  void Present(const Screen& s) override { shown_ = s; }
  std::vector<Screen> seen;

 private:
  void WaitForInput() override {
    seen.push_back(shown_);
    ScriptedDevice::WaitForInput();
  }
  Screen shown_;
};

template <class F>
void Time(const char* name, int rounds, F frame) {
  std::vector<long long> ns;
  std::string out;
  for (int i = 0; i < rounds; ++i) {
    out.clear();
    const auto t0 = std::chrono::steady_clock::now();
    frame(out);
    const auto t1 = std::chrono::steady_clock::now();
    ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  std::printf("frame=%s bytes=%zu median_ns=%lld min_ns=%lld\n", name, out.size(),
              ns[ns.size() / 2], ns.front());
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string only = argc > 2 ? argv[2] : "";
  char tmpl[] = "/tmp/frame_cost.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  duskmire::PosixDosConfig config;
  config.current_dir = tmpl;
  config.drives.Map('C', tmpl);
  config.executable = std::string(tmpl) + "/DUSKMIRE.EXE";
  duskmire::PosixDosFiles files(config);
  Recorder device;
  device.Type("5");
  device.Type("Q");
  {
    duskmire::Console console(device);
    duskmire::SetupContext ctx{console, files};
    try {
      duskmire::RunSetup(ctx);
    } catch (const duskmire::ScriptExhausted&) {
    }
  }
  std::string rm = std::string("rm -rf ") + tmpl;
  if (std::system(rm.c_str()) != 0) return 1;
  if (device.seen.size() < 2) return 1;
  const Screen menu = device.seen[0], toggled = device.seen[1];
  const duskmire::TerminalTraits traits{};
  if (only.empty() || only == "first")
    Time("first", rounds, [&](std::string& out) {
      duskmire::TerminalPresenter p(traits);
      p.Frame(menu, out);
    });
  duskmire::TerminalPresenter p(traits);
  std::string warm;
  p.Frame(menu, warm);
  bool on = false;
  if (only.empty() || only == "toggle")
    Time("toggle", rounds, [&](std::string& out) {
      p.Frame(on ? menu : toggled, out);
      on = !on;
    });
  return 0;
}
