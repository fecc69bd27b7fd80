/*
 * Holds the program's menu bar and paints the desktop around it. The definition strings are parsed
 * once into a single module-wide MenuBar, which drawDesktop reuses on each pass, so the bar's
 * state carries over from one pass to the next. A pass reads the date, brings the console to 25
 * rows, paints the background and the two line rows, draws the bar over the top row and then hands
 * control to the menu until a command comes back. buildMainMenu has to run before anything asks
 * for the menu.
 */
#include "app/main_menu.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/clock.h"


namespace talvex::app {

namespace {

// Sole owner of the menu: null until buildMainMenu has run and again after disposeMainMenu.
std::unique_ptr<screen::MenuBar> menu;

}  // namespace

// A backslash opens a title and the lines after it are its items. In the Add Data line, 101 is the
// command and 97 the extra bar key. Both exit items carry 107, so they return the same command.
// The list is built on the first call and the same object is returned from then on.
const std::vector<std::string>& mainMenuDefinitions() {
  static const std::vector<std::string> definitions = {
      "\\ \xF0 \"Who, what, where",
      " About...\"Show version and copyright information\"50",
      " e~X~it...        \"Leave the system and return to Dos\"107",

      "\\ Data  \"Database Maintenence",
      " ~A~dd Data...    \"Construct and enter new data to your data base\"101\"97",
      " ~T~ransfer...    \"Make a transfer between one account and another\"109",
      " Find & ~E~dit...   \"Enter a reference (or item ID), find and change\"102",
      " Find & ~D~elete... \"Enter a reference (or item ID), find and delete\"103",
      " ~R~un S/Os..    \"Review and post standing orders to your data file\"108",
      " ~B~lock delete...\"Remove a file block as defined by Selection setting\"104",
      " Backup/~C~opy..   \"Copy your Files/Tables to a back-up disc\"105",
      " ~P~ut back...    \"Return the data held on your back-up disk.\"106",
      " New ~S~tanding order. \"Install a standing order record\"110",
      " ~N~ew Transfer order. \"Install a standing transfer order record\"111",
      " e~X~it...        \"Leave TALVEX and return to Dos\"107",

      "\\ Reports  \"Set-up and produce reports",
      " ~R~eport  \"Report construction system\"201\"114",
      " ~V~iew & scan... \"Review & examine your data entries\"207",

      "\\ Selection  \"Setup/Remove selection instructions",
      " ~S~et Selection...  \"Select data to be used by the reporting system\"301",
      " ~R~emove Selection...\"Remove data selection instructions\"302",

      "\\ Tables  \"Maintain data contol & description tables",
      " ~T~ype...        \"Add a new TYPE table description\"401",
      " Type ~G~roup..  \"Add a new TYPE GROUP table description\"402",
      " ~C~ust/Supp...   \"Install a new Customer/Supplier, & address\"403",
      " ~V~at...         \"Install a new VAT Rate/Description\"404",
      " ~A~ccounts...\"Install a new Account Description\"405",
      " Type ~S~ubstitute..\"Install/change a Type group subsidiary list\"406",
      " Account Sub.~L~ist..\"Install/change an Account group subsidiary list\"407",

      "\\ Utility  \"Support aids",
      " ~B~rowse tables..    \"Look at your tables\"503",
      " ~P~rint tables..    \"Print out your tables\"502",
      " Quick ~T~ype..    \"Scan and sum Type values\"504",
      " Quick ~G~roupType..    \"Scan and sum GroupType values\"505",
      " Quick ~A~ccount..    \"Scan and sum Account values\"506",
      " Quick ~C~ustomer..  \"Scan and sum Customer values\"507",
      " ~M~emory..  \"Free memory available\"508",
      " ~R~ef-search..  \"Check your file for a reference\"509",
      " ~S~cript for report..  \"List/use existing report scripts\"510",
      " Switch ~F~ile..  \"Switch to another TALVEX data base\"511",
      " ~D~isplay..  \"Switches too and from 43/50 lines on report display\"512",

      "\\ Help  \"Advice and guidance",
      " Introduction   \" \"51",
      " Tables         \" \"52",
      " Newdata        \" \"53",
      " Transfers      \" \"54",
      " Edits          \" \"55",
      " Delete data    \" \"56",
      " Standing orders\" \"57",
      " Block delete   \" \"58",
      " Backup         \" \"59",
      " Reporting      \" \"60",
      " List/Look      \" \"61",
      " Selection      \" \"62",
      " Addresses      \" \"63",
      " Substitutes    \" \"64",
      " Utility        \" \"65",
      " Budgets        \" \"66",
      " Hire purchase  \" \"67",
      " VAT \" \"69",
      " Sales/Purchases\" \"70",
  };
  return definitions;
}

void buildMainMenu() {
  try {
    // The new bar is complete before the old one is released, so a rebuild invalidates references
    // obtained earlier from mainMenu.
    menu = std::make_unique<screen::MenuBar>(mainMenuDefinitions());
    // Help lines end a space before "Records=" on the bottom row.
    menu->setHelpLimit(kRecordsColumn - 2);
  } catch (const std::bad_alloc&) {
    // The terminal is restored before the message is written, so that the text lands on the normal
    // screen. The menu may be built with no console running, hence the test first.
    if (screen::consoleStarted()) screen::console().shutdown();
    std::fputs("Not enough memory to create menu\n", stderr);
    std::exit(1);
  }
}

// Dereferences the pointer without a check, so it may be called only between buildMainMenu and
// disposeMainMenu.
screen::MenuBar& mainMenu() { return *menu; }

void disposeMainMenu() { menu.reset(); }

void paintDesktop(screen::Screen& scr, int day, int month, int year, bool selectionActive,
                  std::int32_t recordCount) {
  // The bottom line follows the height of the screen passed in; with 25 rows the shade covers rows
  // 2 to 24.
  const int bottom = scr.rows();
  scr.fill(1, 2, screen::kColumns, bottom - 1, 176, kDesktopShade);
  scr.fill(1, 1, screen::kColumns, 1, ' ', kDesktopLine);
  // 5 March 2024 is written as "5:3:2024"; the longest form, such as "31:12:2024", takes ten
  // columns, 70 to 79.
  scr.write(70, 1, std::to_string(day) + ":" + std::to_string(month) + ":" + std::to_string(year),
            kDesktopLine);
  scr.fill(1, bottom, screen::kColumns, bottom, ' ', kDesktopLine);
  scr.put(9, bottom, 179, kDesktopLine);
  // No branch is needed to erase the mark, because the fill above has already blanked the row.
  if (selectionActive) scr.write(2, bottom, "*SEL*", kDesktopLine);
  // "Records=" takes columns 65 to 72, so the digits start at 73. The damaged text is 16
  // characters long and ends exactly at column 80.
  scr.write(kRecordsColumn, bottom,
            recordCount == kDamagedFileCount ? "DREC.FIL damaged"
                                             : "Records=" + std::to_string(recordCount),
            kDesktopLine);
}

shell::CommandId drawDesktop(bool selectionActive, std::int32_t recordCount) {
  const platform::DosDate date = platform::today();
  screen::Console& con = screen::console();
  // The height is set before painting, since paintDesktop takes its bottom row from the screen.
  if (con.screen().rows() != 25) con.setRows(25);  // the desktop is always 80x25
  paintDesktop(con.screen(), date.day, date.month, date.year, selectionActive, recordCount);
  // The bar comes after paintDesktop, whose fill of row 1 would wipe it out.
  mainMenu().drawBar(con.screen());
  // The menu's number is cast without a check, so the command numbers in the definitions and the
  // values of CommandId must be kept in step.
  return static_cast<shell::CommandId>(mainMenu().activate(true));
}

}  // namespace talvex::app
