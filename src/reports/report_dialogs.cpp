/*
 * Gathers a report's instructions, from dialogs or a saved script, into the shared
 * reportInstructions and printLines, then hands over to runReport. Both commands start from
 * clearFlags, and the two ways of choosing a script meet in runScript. Without a script,
 * reportDialog stores the kind and destination first, because runInstructionsForm reads them to
 * decide which fields exist and which are enabled. The form's answers pass through readFields and
 * collectInstructions to buildHeading, both for the live preview and on OK. printScriptTo does the
 * script's work without dialogs, changing the destination between loading and running.
 */
#include "reports/report_dialogs.h"

#include <algorithm>
#include <cctype>

#include "platform/dos_file.h"
#include "platform/sound.h"
#include "reports/report_instructions.h"
#include "reports/report_output.h"
#include "screen/file_dialog.h"
#include "screen/form.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "shell/control_settings.h"
#include "shell/messages.h"

namespace talvex::reports {

namespace {

// The codes form.run gives back for the two buttons. Callers compare with kOk alone, so another
// way of leaving a form counts as cancelling.
constexpr int kOk = 3;
constexpr int kCancel = 4;
constexpr char kSortHint[] = " [Capital=sort priority]";
constexpr int kReportingHelpPage = 60;  // the Help menu's Reporting page

// Clears just the kind and destination; columns, names and printLines stay from the report before
// until the form or a script overwrites them.
void clearFlags() {
  reportInstructions.isListing = false;
  reportInstructions.isBalance = false;
  reportInstructions.destination = Destination::kNone;
}

// "Replace script title?" on its own at column 39, row 21.
void replaceTitle() {
  screen::Screen& shown = screen::console().screen();
  // The title form covers row 21 only, so that one row is saved and put back afterwards.
  const screen::Screen::Region covered = shown.save(1, 21, 80, 21);
  screen::Form form;
  form.setStyle(screen::formStyleOn(screen::WindowStyle{}));
  const int f = form.addText(39, 21, 17, kReportNameMax, kReplaceTitleLabel);
  form.setText(f, reportInstructions.reportName);
  form.run();
  // The result of run is not consulted: whatever text the field holds afterwards becomes the
  // report name.
  reportInstructions.reportName = form.text(f);
  shown.restore(covered);
}

// Compares without regard to case, so "month.rpt" passes. The cast to unsigned char is needed
// because toupper is undefined for negative values, which characters above 127 can be.
bool endsWithRpt(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tail == ".RPT";
}

// Loads a script, offers its name for change and runs it.
void runScript(const std::string& fileName, shell::CommandId command) {
  if (!loadScript(fileName)) return;
  // A script line has no mark for a balance, so loading leaves this flag as it was; it has to be
  // cleared after a Balance choice in the first dialog.
  reportInstructions.isBalance = false;
  replaceTitle();
  runReport(command);
}

// The fields of the instructions form, -1 when not in the form.
struct FormFields {
  int indent = -1, date = -1, reference = -1, recordId = -1, account = -1, custSupp = -1,
      custSuppClass = -1, vatRate = -1, type = -1, typeGroup = -1, check = -1, narrative = -1,
      nett = -1, val = -1, qty = -1, vat = -1, lines = -1, name = -1, script = -1, control = -1;
};

// Absent or disabled fields read as an empty text or item 0, which collectInstructions turns into
// 'x' (no column) and 'n' (no values). The line count is the exception: it is read even when its
// field is disabled, so callers restore printLines where needed.
InstructionFields readFields(const screen::Form& form, const FormFields& f) {
  InstructionFields in;
  auto text = [&](int n) { return n < 0 || !form.field(n).enabled ? std::string() : form.text(n); };
  auto item = [&](int n) { return n < 0 || !form.field(n).enabled ? 0 : form.selected(n); };
  in.indent = text(f.indent);
  in.date = text(f.date);
  in.reference = text(f.reference);
  in.recordId = text(f.recordId);
  in.account = text(f.account);
  in.custSupp = text(f.custSupp);
  in.custSuppClass = text(f.custSuppClass);
  in.vatRate = text(f.vatRate);
  in.type = text(f.type);
  in.typeGroup = text(f.typeGroup);
  in.check = text(f.check);
  in.narrative = text(f.narrative);
  in.nettValues = text(f.nett);
  in.valueItem = item(f.val);
  in.quantityItem = item(f.qty);
  in.vatItem = item(f.vat);
  in.lines = static_cast<int>(form.intValue(f.lines));
  return in;
}

// Shows "Width: " and the width at column 30, row 19, and the heading on the top row.
class WidthPreview {
 public:
  void show(const ReportInstructions& r) {
    screen::Screen& s = screen::console().screen();
    const screen::Attr attr = screen::makeAttr(screen::kWhite, screen::kBlue);
    std::string number = std::to_string(r.lineWidth);
    if (number.size() < 4) number = std::string(4 - number.size(), ' ') + number;
    s.write(30, 19, "Width: ", attr);
    // The number slides in with tones only on crossing from below 80 to 80 or more. As lastWidth_
    // starts at 0, a first width of 80 or more does so too.
    if (lastWidth_ < 80 && r.lineWidth >= 80) {
      s.write(37, 19, "    ", attr);
      for (int i = 1; i <= 4; ++i) {
        // Writes a growing tail of the number, one column further left each time: for " 132", "2"
        // at column 40, "32" at 39, "132" at 38, then all four characters at 37.
        s.write(37 + 4 - i, 19, number.substr(4 - static_cast<std::size_t>(i)), attr);
        screen::console().refresh();
        platform::tone(500, 20);
        platform::pause(30);
      }
    } else {
      s.write(37, 19, number, attr);
    }
    lastWidth_ = r.lineWidth;
    s.fill(1, 1, 80, 1, ' ', screen::makeAttr(screen::kBlack, screen::kLightGray));
    if (!r.isBalance) {
      std::string heading = r.heading;
      // A heading too long for the row keeps its last 79 characters, so the rightmost columns stay
      // in view: one of 100 characters is shown from its 22nd.
      if (heading.size() >= 80) heading = heading.substr(heading.size() - 79);
      s.write(1, 1, heading, screen::makeAttr(screen::kBlack, screen::kLightGray));
    }
  }

 private:
  int lastWidth_ = 0;
};

// The instructions form. Returns true on OK with reportInstructions complete.
bool runInstructionsForm() {
  ReportInstructions& r = reportInstructions;
  const bool vatInUse = !shell::controlSettings.noVat;
  const bool balance = r.isBalance;
  const bool listing = r.isListing;
  const bool printer = r.destination == Destination::kPrinter;
  const bool exporting = r.destination == Destination::kExport;

  screen::Window window(7, 5, 73, 20, "Report instructions, TAB between fields");
  screen::Window prompt(5, 22, 75, 24, "Prompt");
  screen::Form form;
  form.setStyle(screen::formStyleOn(window.style()));
  form.setHelpPosition(6, 23, 69);
  // F1 anywhere in the form shows the Reporting help page: its letter codes need explaining.
  form.setHelpHook([](int) { shell::showHelpPage(kReportingHelpPage); });

  // The item texts of the layout radio groups.
  const char* const itemTexts[5] = {"No Values on report >", "In and out and bal. >",
                                    "both the in and out >", "Just in less out    >",
                                    "Gross,Nett and Vat  >"};
  // The texts stand once, to the left of three radio groups that begin on the same row 7. Their
  // order is that of layoutLetter: item 1 is 'a', item 3 is 't', and item 4, offered only with VAT
  // in use, is 'c'.
  for (int i = 0; i < (vatInUse ? 5 : 4); ++i) {
    screen::console().screen().write(32, 7 + i, itemTexts[i], window.style().text);
  }

  FormFields f;
  auto option = [&](int row, const char* allowed, const std::string& label,
                    const std::string& help) {
    const int n = form.addChar(26, row, allowed, label);
    form.setHelp(n, help);
    return n;
  };
  auto addDate = [&]() {
    f.date = option(7, "wWnNaAmMdD", "Date(wWnNaAmMdD)",
                    std::string(" d=full,m=mth/yr,w=week,a=aged,n=day/mth.") + kSortHint);
  };
  auto addAccount = [&]() {
    // In a balance the field takes 'g' alone; left empty it is read as 'x', which
    // forceBalanceOptions makes 'p'.
    if (balance) {
      f.account = option(10, "g", "Account(g)",
                         std::string(" Enter p for Account, (i=index,g=grouped).") + kSortHint);
    } else {
      f.account = option(10, "IiPpGg", "Account(IiPpGg)",
                         std::string(" Enter p for Account, (i=index,g=grouped).") + kSortHint);
    }
  };

  // Rows are fixed, but the order of adding varies: Date comes first for an export, while a
  // balance has Account ahead of Date on other destinations.
  if (exporting) addDate();
  // The one field that may be missing from the form; its index then stays -1 and readFields gives
  // an empty text.
  if (printer) f.indent = option(6, "p", "Indent(p)", " p to indent 6 spaces");
  if (balance) addAccount();
  if (!exporting) addDate();
  f.reference = option(8, "PpeE", "Ref(PpeE)",
                       std::string(" p for reference - e to exclude edits. ") + kSortHint);
  f.recordId = option(9, "PpeE", "ID(PpeE)",
                      std::string(" p for ID - e to exclude edits. ") + kSortHint);
  if (!balance) addAccount();
  f.custSupp = option(11, "Pp", "Cust/Supp.(Pp)",
                      std::string(" Enter p for Cust/Supp.") + kSortHint);
  f.custSuppClass = option(12, "Pp", "c,s,o,e(Pp)",
                           std::string(" Enter p for cust/supp. indicator. ") + kSortHint);
  f.vatRate = option(13, "Pp", "Vate rate(Pp)",
                     std::string(" p for Vat rate inclusion.") + kSortHint);
  if (balance) {
    f.type = option(14, "g", "Type(g)",
                    std::string(" p for TYPE inclusion (i=index, g=grouped).") + kSortHint);
  } else {
    f.type = option(14, "iIPpGg", "Type(iIPpGg)",
                    std::string(" p for TYPE inclusion (i=index, g=grouped).") + kSortHint);
  }
  f.typeGroup = option(15, "iIPp", "TypeGroup(iIPp)",
                       std::string(" Enter p for TypeGroup,(i=index).") + kSortHint);
  f.check = option(16, "Pp ", "check(Pp)",
                   std::string(" Enter p for  audit status data.") + kSortHint);
  f.narrative = option(17, "nep", "Narrative(nep)",
                       " p=narrative, n=on next line, e=for a blank line following.");
  f.nett = option(19, "ng", "Nett Value(ng)", " Change to 'n' for values net of VAT");
  form.setText(f.nett, "g");

  const std::string layoutHelp = " select the layout for the data - or leave as 'no values'";
  // The items have no texts of their own, since the shared ones are already on the screen. Only
  // the value group gets the fifth item.
  std::vector<std::string> valueItems(vatInUse ? 5 : 4, "");
  f.val = form.addRadio(55, 7, valueItems, "Val");
  form.setHelp(f.val, std::string(" \x9c ") + " FIELD: " + layoutHelp);
  f.qty = form.addRadio(61, 7, std::vector<std::string>(4, ""), "Qty");
  form.setHelp(f.qty, " QUANTITY: " + layoutHelp);
  f.vat = form.addRadio(67, 7, std::vector<std::string>(4, ""), "VAT");
  form.setHelp(f.vat, " VAT: " + layoutHelp);
  f.lines = form.addInteger(37, 13, 2, "Lines ");
  form.setInt(f.lines, printLines);
  form.setHelp(f.lines, " Enter number of print lines");
  f.name = form.addText(53, 13, 17, kReportNameMax, "report name");
  form.setHelp(f.name, " Report name up to 50 char. (8 if export)");
  f.script = form.addText(37, 15, 8, kScriptTitleMax, "Script");
  form.setHelp(f.script, " Enter title if saving instructions as a print script for later use");
  f.control = form.addText(62, 15, 8, kPrintControlMax, "Print control");
  form.setText(f.control, "PCON");
  form.setHelp(f.control, " Enter print control file name (without 'TXT')");
  form.addOkCancel(47, 59, 18, kOk, kCancel);

  // Also empties the text, so the "g" and "PCON" set above do not count for a disabled field.
  // These calls must therefore follow the setText calls. Radio groups are only disabled, and
  // readFields then gives item 0.
  auto disable = [&](int n) {
    if (n >= 0) {
      form.setEnabled(n, false);
      form.setText(n, "");
    }
  };
  if (!vatInUse) {
    disable(f.vatRate);
    disable(f.nett);
    form.setEnabled(f.vat, false);
  }
  if (balance) {
    // Most of these columns are fixed by forceBalanceOptions anyway. The script title is closed
    // because a script line cannot say that it is a balance; with the title empty, reportDialog
    // saves nothing.
    for (int n : {f.date, f.custSupp, f.custSuppClass, f.typeGroup, f.nett, f.vatRate, f.check,
                  f.script}) {
      disable(n);
    }
    for (int n : {f.val, f.qty, f.vat}) form.setEnabled(n, false);
  }
  // A balance is not a listing either, so it loses these three fields as well.
  if (!listing) {
    disable(f.reference);
    disable(f.recordId);
    disable(f.narrative);
  }
  if (!printer) {
    form.setEnabled(f.lines, false);
    disable(f.control);
  }

  WidthPreview preview;
  auto previewNow = [&](screen::Form& fm) {
    // collectInstructions writes the global printLines, which lies outside the copy, so it is kept
    // and put back around the call.
    const std::uint8_t keptLines = printLines;
    ReportInstructions copy = r;
    collectInstructions(readFields(fm, f), copy);
    if (balance) forceBalanceOptions(copy);
    buildHeading(copy);
    printLines = keptLines;
    preview.show(copy);
  };
  form.setChangeHook([&](screen::Form& fm, int) { previewNow(fm); });
  form.draw();
  // The change hook has had no change to answer yet, so the opening width and heading are shown by
  // this call.
  previewNow(form);

  for (;;) {
    const int code = form.run();
    // Leaves before anything is collected, so a cancelled form does not alter the columns or names
    // in r.
    if (code != kOk) return false;
    const std::string script = form.text(f.script);
    const std::string control = withoutSpaces(form.text(f.control));
    // isPlainDosName refuses an empty name, but both fields may be left empty, hence the separate
    // tests. Spaces are dropped from the control name for this check only; r gets the text as
    // typed.
    if ((!script.empty() && !isPlainDosName(script)) ||
        (!control.empty() && !isPlainDosName(control))) {
      shell::showMessage(kNotPlainNameMessage);
      continue;
    }
    const std::uint8_t keptLines = printLines;
    collectInstructions(readFields(form, f), r);
    // Off the printer the line count is not the user's to set, so the value from before collecting
    // is restored.
    if (!printer) printLines = keptLines;
    buildHeading(r);
    r.scriptTitle = script;
    r.printControlName = form.text(f.control);
    r.reportName = form.text(f.name);
    if (balance) {
      // Forcing the balance letters makes the heading built above out of date, so it is built
      // again.
      forceBalanceOptions(r);
      buildHeading(r);
    }
    return true;
  }
}

void reportDialog() {
  clearFlags();
  int code = kCancel;
  std::string scriptName;
  int kind = 0, destination = 0;
  {
    // The enclosing block removes this window and form before the next dialog opens, which is why
    // the answers are copied to variables outside it.
    screen::Window window(23, 7, 52, 19, "TAB between fields");
    screen::Form form;
    form.setStyle(screen::formStyleOn(window.style()));
    const int script = form.addText(40, 9, 8, kScriptTitleMax, "Print script");
    const int type = form.addRadio(25, 12, {"Summary", "Listing", "Balance"}, " Report type");
    const int dest = form.addRadio(39, 12, {"Screen", "Printer", "Export"}, " Destination");
    form.addOkCancel(27, 40, 17, kOk, kCancel);
    code = form.run();
    scriptName = form.text(script);
    kind = form.selected(type);
    destination = form.selected(dest);
  }
  if (code != kOk) return;
  ReportInstructions& r = reportInstructions;
  // A summary is the case with neither flag set.
  r.isListing = kind == 1;
  r.isBalance = kind == 2;
  r.destination = destination == 1   ? Destination::kPrinter
                  : destination == 2 ? Destination::kExport
                                     : Destination::kScreen;
  // When the script loads, its own first two letters replace the destination and listing flag just
  // stored.
  if (!scriptName.empty()) {
    if (!isPlainDosName(scriptName)) {
      shell::showMessage(kNotPlainNameMessage);
      return;
    }
    const std::string file = scriptName + ".RPT";
    if (!platform::fileExists(file)) {
      platform::errorBeep();
      return;
    }
    runScript(file, shell::CommandId::kReport);
    return;
  }
  if (!runInstructionsForm()) return;
  // Saving comes before running, and a refused save stops the report too.
  if (!r.scriptTitle.empty() && !saveScript(r)) return;
  runReport(shell::CommandId::kReport);
}

void scriptCommand() {
  clearFlags();
  screen::FileDialogOptions options;
  options.title = " Script for report ";
  options.mask = "*.RPT";
  std::string chosen;
  if (!screen::runFileDialog(options, chosen)) return;
  // The ending and the file's existence are tested whatever the mask let through; failing either
  // returns without a message.
  if (!endsWithRpt(chosen) || !platform::fileExists(chosen)) return;
  runScript(chosen, shell::CommandId::kScriptForReport);
}

}  // namespace

bool printScriptTo(const std::string& fileName, const PrinterSink& sink) {
  if (shell::refuseWithoutCounters()) return false;
  clearFlags();
  if (!loadScript(fileName)) return false;
  reportInstructions.isBalance = false;
  // Must follow loadScript, which stores the script's own destination. The heading it built still
  // holds, because buildHeading does not look at the destination.
  reportInstructions.destination = Destination::kPrinter;
  setPrinterSink(sink);
  // The result is kept in a variable so that the sink can be removed before returning; later
  // reports then no longer go to this caller's sink.
  const bool ran = runReport(shell::CommandId::kScriptForReport);
  setPrinterSink(nullptr);
  return ran;
}

void reportCommand(shell::CommandId command) {
  // Tested ahead of the choice, so neither dialog opens without counters.
  if (shell::refuseWithoutCounters()) return;
  if (command == shell::CommandId::kScriptForReport) {
    scriptCommand();
  } else {
    reportDialog();
  }
}

}  // namespace talvex::reports
