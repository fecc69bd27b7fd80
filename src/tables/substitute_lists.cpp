/*
 * Lets the user edit the group names of types or accounts and keeps the substitute file, the list
 * in memory and the group map in step. targetOf picks the four parts that belong together, and the
 * editing and appending code works through them. A change ends with a rebuild of the map from the
 * list and the table's current entry count. A failed write ends the program before that rebuild.
 */
#include "tables/substitute_lists.h"

#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "screen/editable_list.h"
#include "screen/window.h"
#include "shell/report_flags.h"

namespace talvex::tables {

using platform::fitted;

namespace {

constexpr int kListCol = 27;
constexpr int kListRow = 4;
constexpr int kListWidth = 27;
constexpr int kMaxListRows = 16;
constexpr screen::Attr kFrameAttr = 15;

// The pointers lead into the global descriptionTables, so writing through a Target changes the
// shared state even where the Target itself is const.
struct Target {
  const char* file;
  DescriptionTable* table;
  SubstituteList* list;
  GroupMap* map;
};

Target targetOf(bool types) {
  DescriptionTables& t = descriptionTables;
  if (types) return {kTypeSubstituteFile, &t.types, &t.typeSubstitutes, &t.typeGroupMap};
  return {kAccountSubstituteFile, &t.accounts, &t.accountSubstitutes, &t.accountGroupMap};
}


void writeList(const Target& target) {
  platform::endOnIoError(platform::rewriteTextLines(target.file, target.list->names), "writing",
                         target.file);
}

}  // namespace

std::vector<std::string> substituteEditLines(const SubstituteList& list,
                                             const DescriptionTable& table) {
  std::vector<std::string> lines;
  // Entry 1 gets no edit line, so line i (from 0) belongs to entry i + 2, whose name is names[i +
  // 1]. editSubstitutes relies on this when it stores the edited lines.
  for (int n = 2; n <= table.count(); ++n) {
    const std::string name = n <= static_cast<int>(list.names.size())
                                 ? list.names[static_cast<std::size_t>(n - 1)]
                                 : std::string();
    lines.push_back(fitted(name, kSubstituteNameLength) + "=" +
                    fitted(table.entry(n), kSubstituteNameLength));
  }
  return lines;
}

// The frame lies one column outside the list on either side: columns 26 and 54 around 27 to 53.
screen::ListWindow substituteListWindow(int lineCount, bool types) {
  const int height = lineCount <= kMaxListRows ? lineCount + 1 : kMaxListRows;
  screen::ListWindow where;
  where.col1 = kListCol - 1;
  where.row1 = kListRow - 1;
  where.col2 = kListCol + kListWidth;
  where.row2 = height + 4;
  where.title = types ? "Substitute   Type list     " : "Substitute   A/C list      ";
  where.style.frame = screen::FrameStyle::kSingle;
  where.style.frameAttr = kFrameAttr;
  where.style.title = kFrameAttr;
  return where;
}

// The table must already hold the new entry when this runs, because the map is sized from the
// table's count.
void appendDefaultSubstitute(bool types) {
  const Target target = targetOf(types);
  if (!platform::fileExists(target.file)) return;
  platform::endOnIoError(platform::appendTextLine(target.file, kDefaultSubstitute), "writing",
                         target.file);
  target.list->present = true;
  target.list->names.push_back(kDefaultSubstitute);
  *target.map = buildGroupMap(*target.list, target.table->count());
}

void editSubstitutes(shell::CommandId command) {
  const bool types = command == shell::CommandId::kTypeSubstitutes;
  const Target target = targetOf(types);
  if (target.table->count() < 2) return;

  screen::Window prompt(14, 22, 66, 24);
  prompt.write(2, 1, types ? "Type substitute, PF10 to action, Esc. to leave"
                           : "Account substitute, PF10 to action, Esc. to leave");

  if (!platform::fileExists(target.file)) {
    SubstituteList created;
    created.present = true;
    // With all names equal, a table of four entries gets the map 1, 2, 2, 2. The file is written
    // before the list is shown, so it stays even when the user leaves with Esc.
    created.names.assign(static_cast<std::size_t>(target.table->count()), kDefaultSubstitute);
    *target.list = created;
    writeList(target);
    *target.map = buildGroupMap(*target.list, target.table->count());
    if (types) {
      shell::groupTypes = false;
    } else {
      shell::groupAccounts = false;
    }
  }

  const std::vector<std::string> lines = substituteEditLines(*target.list, *target.table);
  screen::EditableListOptions options;
  options.editWidth = kSubstituteNameLength;
  const screen::EditableResult result =
      screen::runEditableList(lines, substituteListWindow(static_cast<int>(lines.size()), types),
                              options);
  if (result.filed()) {
    SubstituteList edited = *target.list;
    edited.present = true;
    if (static_cast<int>(edited.names.size()) < target.table->count()) {
      // With a table of 5 and a file of 3 lines, names 4 and 5 are first filled with the default
      // and then overwritten by the loop below with the edited lines. Only a missing name for
      // entry 1 keeps the default.
      edited.names.resize(static_cast<std::size_t>(target.table->count()), kDefaultSubstitute);
    }
    for (std::size_t i = 0; i < result.lines.size(); ++i) {
      edited.names[i + 1] = fitted(result.lines[i], kSubstituteNameLength);
    }
    *target.list = edited;
    writeList(target);
    *target.map = buildGroupMap(*target.list, target.table->count());
  }
  prompt.close();
}

}  // namespace talvex::tables
