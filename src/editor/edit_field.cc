// Placeholder until the field editor lands: the field is left as it is.
#include "editor/edit_field.h"

namespace duskmire {

void EditField(Console&, const EditSettings&, Text& Dest, Text Init, std::uint8_t, std::uint8_t,
               std::uint8_t) {
  Dest = Init;
}

void Beep(Console& con) {
  con.ToneOn(300);
  con.Wait(30);
  con.ToneOff();
}

}  // namespace duskmire
