/*
 * Binds the watch's callbacks to the console by reference, leaving progress empty for the caller
 * to set.
 */
#include "host/work_watch.h"

namespace duskmire {

WorkWatch ConsoleWorkWatch(Console& con) {
  return WorkWatch{
      .wait =
          [&con](unsigned ms) {
            con.Wait(ms);
            con.KeyWaiting();
          },
      .check_break = [&con] { con.CheckBreak(); },
      .progress = {},
  };
}

}  // namespace duskmire
