// What the removal's tests share: the module's entry as the installation writes it, and one
// removal on a scripted console whose pause is ended by a key typed beforehand.
#pragma once

#include <string>

#include "base/text.h"
#include "console/console.h"
#include "dos/dos_error.h"
#include "dos/dos_files.h"
#include "host/uninstall.h"
#include "support/scripted_device.h"

namespace duskmire::testing {

inline const std::string kDesc = "`2Explore the `0Duskmire`2!";

// The entry as the installation writes it, CR LF included.
inline std::string Entry(const std::string& igm) {
  return igm + "DUSKMIRE.EXE /N* " + igm + "\r\n" + kDesc + "\r\n";
}

// One removal: the key that ends the pause is typed, and a file failure is returned (code 0
// when there was none).
struct Removal {
  ScriptedDevice device;
  Console con{device};

  DosError Run(DosFiles& files, const Text& lord, const Text& igm) {
    device.Type(" ");
    try {
      UninstallModule(con, files, lord, igm);
    } catch (const DosError& e) {
      return e;
    }
    return DosError{};
  }
};

}  // namespace duskmire::testing
