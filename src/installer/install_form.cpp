/*
 * Shows the installation form on the console and carries values between it and an InstallForm.
 * runInstallForm draws the two boxes, adds the fields, loads them from the caller's values and
 * runs the form. Values are read back only after acceptance. The numbers returned when fields are
 * added are the handles used for help texts, loading and reading, so each must stay paired with
 * its own field.
 */
#include "installer/install_form.h"

#include "screen/form.h"
#include "screen/window.h"

namespace talvex::installer {
namespace {

using screen::makeAttr;

constexpr screen::Attr kBoxFrame = makeAttr(screen::kWhite, screen::kRed);
constexpr screen::Attr kBoxTitle = makeAttr(screen::kYellow, screen::kRed);
constexpr screen::Attr kBoxText = makeAttr(screen::kLightRed, screen::kRed);

constexpr int kAccept = 1;
constexpr int kAbandon = 2;

// Fills the area before drawing the frame over its edge; the other order would wipe out the frame
// and title.
void drawBox(int col1, int row1, int col2, int row2, const std::string& title) {
  screen::Screen& s = screen::console().screen();
  s.fill(col1, row1, col2, row2, ' ', kBoxText);
  screen::drawFrame(s, col1, row1, col2, row2, screen::FrameStyle::kSingle, kBoxFrame, title,
                    kBoxTitle);
}

std::string rateText(double rate) { return screen::formatReal(rate, 1); }

}  // namespace

bool runInstallForm(InstallForm& values, bool newDataBaseMode) {
  screen::Console& console = screen::console();
  console.screen().clear();
  drawBox(5, 3, 40, 20, "TAB or TAB+Shift field to field");
  drawBox(5, 22, 75, 24, "Prompt");

  screen::Form form;
  screen::FormStyle style;
  style.label = makeAttr(screen::kWhite, screen::kRed);
  style.labelHot = makeAttr(screen::kYellow, screen::kRed);
  style.disabled = makeAttr(screen::kLightRed, screen::kRed);
  style.help = makeAttr(screen::kYellow, screen::kRed);
  form.setStyle(style);
  // The prompt starts just inside the left edge of the lower box, and its 69 columns, 6 to 74, end
  // just before the right edge at 75.
  form.setHelpPosition(6, 23, 69);

  const int user = form.addText(21, 6, 17, 30, "User name:");
  form.setHelp(user, " TALVEX book-keeper, enter user name - it will appear on reports");
  const int directory = form.addText(21, 8, 8, 8, "Directory:");
  form.setHelp(directory, " Leave and use as shown - or use own directory name");
  const int drive = form.addChar(21, 10, "ABCDEFG", "Drive");
  form.setHelp(drive, " Operating drive ");
  const int rate = form.addReal(21, 12, 7, 1, "Vat rate");
  form.setHelp(rate, " Enter Current standard VAT rate - or leave at default");
  const int vat = form.addChar(21, 14, "yn", "Use VAT?");
  form.setHelp(vat, " Leave as y if you wish to use VAT facility ");
  // kAccept and kAbandon are the codes the buttons are given; the result of form.run() is compared
  // with kAccept below.
  const auto [ok, cancel] = form.addOkCancel(11, 25, 19, kAccept, kAbandon);
  form.setHelp(ok, " Talvex system will be installed");
  form.setHelp(cancel, " Abbandon - no installation");

  form.setText(user, values.userName);
  form.setText(directory, values.directory);
  form.setText(drive, std::string(1, values.drive));
  form.setText(rate, rateText(values.vatRate));
  form.setText(vat, std::string(1, values.useVat));
  // The fields are loaded before being disabled, so they still show the directory and drive the
  // caller passed in.
  if (newDataBaseMode) {
    form.setEnabled(directory, false);
    form.setEnabled(drive, false);
  }
  form.setCurrent(user);

  // Returning here leaves `values` exactly as the caller passed it.
  if (form.run() != kAccept) return false;

  values.userName = form.text(user);
  values.directory = form.text(directory);
  const std::string driveText = form.text(drive);
  // An emptied field has no first character to take, so a space stands in for it, here and for the
  // VAT answer below.
  values.drive = driveText.empty() ? ' ' : driveText[0];
  values.vatRate = form.realValue(rate);
  const std::string vatText = form.text(vat);
  values.useVat = vatText.empty() ? ' ' : vatText[0];
  return true;
}

}  // namespace talvex::installer
