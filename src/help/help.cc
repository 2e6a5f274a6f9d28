/*
 * Puts the setup program's help on the console from two constant tables. Each entry pairs a
 * colour-coded text with its count of line ends, so the tables alone fix the layout. One helper
 * writes either table, and the entry point alternates pages with pauses.
 */
#include "help/help.h"

#include "console/colour_writer.h"
#include "console/pause_prompt.h"

namespace duskmire {

// Worded as the module has always shown them, slips such as "it's own" included; leave the
// wording alone.
const std::array<HelpLine, 19> kHelpPage1 = {{
    {"  `02Duskmire -  `0FInstallation Help", 1},
    {"`0A-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-", 1},
    {"  `02This guide is here in order to help you with the installation for `0ADuskmire", 1},
    {"  `02by `0AQuillon`02.", 2},
    {"  `0FPath To IGM `02- This is the path where Duskmire will locate the", 1},
    {"  `02files it requires to operate properly.  Since `04LORD`02 executes IGM's", 1},
    {"  `02from it's own directory, this path is `0Brequired`02.", 2},
    {"  `0FPath To LORD `02- This is the path to your `04LORD`02 files.  This is", 1},
    {"  `02where the PLAYER.DAT and other files required by `0ADuskmire`02 are", 1},
    {"  `02obtained, and thus is `0Brequired`02.", 1},
    {"  `02The above two may be left blank if, and only if, `0ADuskmire`02 is", 1},
    {"  `02installed into the main `04LORD`02 directory!", 2},
    {"  `0FPassword for IGM `02- This is just a password for entrance to the IGM.", 1},
    {"  `02If left blank, then the user will not be prompted for a password to enter", 1},
    {"  `0ADuskmire`02.", 2},
    {"  `0FMurk Fights to Add `02- This is the number of additional fights the player", 1},
    {"  `02may have in `0ADuskmire`02.  Default is `0A5`02 fights, but can be any", 1},
    {"  `02number up to `0A32767`02.  If set to 0, the player will only be able to use", 1},
    {"  `02up to their number of Forest Fights in `0ADuskmire`02.", 2},
}};

// In "`023RDPARTY.DAT" the code is 02 and the 3 begins the file name.
const std::array<HelpLine, 7> kHelpPage2 = {{
    {"  `0FShow Intro Screen `02- Whether or not to show the Introduction Screen", 1},
    {"  `02at entrance of `0ADuskmire`02.", 2},
    {"  `0FInstall IGM `02- Installs `0ADuskmire`02, and makes the addition to your", 1},
    {"  `023RDPARTY.DAT file.", 2},
    {"  `0FUn-Install IGM `02- Removes `0ADuskmire`02, and removes it's entry from", 1},
    {"  `023RDPARTY.DAT file.", 2},
    {"  `0FQuit Setup Program `02- Exits the Installation/Setup Program.", 2},
}};

namespace {

// N is deduced because the pages are arrays of different types, 19 and 7 entries. An added entry
// needs the new count in the header as well as here.
template <std::size_t N>
void WritePage(Console& con, const std::array<HelpLine, N>& page) {
  // A count of 2 leaves a blank row after a paragraph; 1 continues on the next row.
  for (const HelpLine& line : page) WriteColored(con, Text(line.text), line.line_ends);
}

}  // namespace

void ShowHelp(Console& con) {
  con.ClearScreen();
  // A 25th line end here would scroll the title away before the pause.
  WritePage(con, kHelpPage1);
  // Without a pause here, page 2's 11 line ends would push page 1's first 11 rows off unread.
  WaitMore(con);
  // No clear: page 2 starts where the erased prompt stood and scrolls page 1 up.
  WritePage(con, kHelpPage2);
  // By now page 1's rows 12 to 24 stand in rows 1 to 13, and page 2 fills rows 14 to 24.
  WaitMore(con);
}

}  // namespace duskmire
