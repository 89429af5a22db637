/*
 * Describes the six application forms as tables of steps and runs one: the kind's screen is shown,
 * its file opened, each entry resolved against the kind and carried out in order, then the file is
 * settled. One table can serve several kinds because ResolveEntry fills in column 0, width 0 and
 * own-label numbers for each kind. formAwaitingDisk links RunApplication to TellFormSavedAtEnd.
 * Through it, a form whose file an ending completes while a disk-error bar waits is still reported
 * through FormSavedHook.
 */
#include "forms/forms.h"

#include "console/console.h"
#include "forms/appfile.h"
#include "screens/screens.h"
#include "textio/field.h"

namespace {

constexpr uint8_t AnswerColour = 7;
// A column or width of 0 is a placeholder: ResolveEntry swaps it for the kind's leftColumn or
// leftWidth.
constexpr int Left = 0;       // the kind's left-hand column
constexpr int LeftWidth = 0;  // the kind's left-hand width

constexpr FormEntry Blank{EntrySort::BlankLine, ""};
constexpr FormEntry Heading(std::string_view text) { return {EntrySort::Heading, text}; }
constexpr FormEntry Field(std::string_view label, int column, int row, int width) {
  return {EntrySort::Field, label, column, row, width};
}
constexpr FormEntry LeftField(std::string_view label, int row) {
  return {EntrySort::Field, label, Left, row, LeftWidth};
}
// ownLabel 1-4 indexes the kind's ownLabels; the label text stays empty until the entry is
// resolved.
constexpr FormEntry OwnField(int ownLabel, int row) {
  return {EntrySort::Field, "", Left, row, LeftWidth, ownLabel};
}

// Kinds 1-4: artists, coders and musicians.
constexpr FormEntry TableA[] = {
    LeftField("Handle : ", 4),
    LeftField("Real Name/Age : ", 5),
    LeftField("Telephone # : ", 6),
    LeftField("Time Available : ", 7),
    LeftField("City/State : ", 8),
    LeftField("Modem Type/Speed : ", 9),
    LeftField("Computer Type : ", 10),
    OwnField(1, 11),
    OwnField(2, 12),
    OwnField(3, 13),
    OwnField(4, 14),
    Blank,
    Field("Expert In : ", 55, 4, 25),
    Field("Weak In : ", 55, 5, 25),
    Blank,
    Heading("Group Affiliations:"),
    Field("1. ", 43, 8, 37),
    Field("2. ", 43, 9, 37),
    Field("3. ", 43, 10, 37),
    Blank,
    Field("Sysop? ", 57, 12, 23),
    Field("Name/#/NUP : ", 52, 13, 28),
    Field("Sites : ", 47, 14, 33),
    Blank,
    Heading("Best Boards:"),
    Field("1. ", 4, 17, 36),
    Field("2. ", 4, 18, 36),
    Field("3. ", 4, 19, 36),
    Blank,
    Heading("User References:"),
    Field("1. ", 43, 17, 37),
    Field("2. ", 43, 18, 37),
    Field("3. ", 43, 19, 37),
    Blank,
    Heading("Notes to Staff"),
    Field("", 3, 22, 77),
    Field("", 3, 23, 77),
    Field("", 3, 24, 77),
};

// Kind 5: writers.
constexpr FormEntry TableB[] = {
    LeftField("Handle : ", 4),
    LeftField("Real Name/Age : ", 5),
    LeftField("Telephone # : ", 6),
    LeftField("Time Available : ", 7),
    LeftField("City/State : ", 8),
    LeftField("Modem Type/Speed : ", 9),
    LeftField("Computer Type : ", 10),
    LeftField("Years Writing : ", 11),
    LeftField("# Things Written : ", 12),
    Blank,
    Heading("Group Affiliations:"),
    Field("1. ", 43, 5, 37),
    Field("2. ", 43, 6, 37),
    Field("3. ", 43, 7, 37),
    Blank,
    Field("Sysop? ", 57, 9, 23),
    Field("Name/#/NUP : ", 52, 10, 28),
    Field("Sites : ", 47, 11, 33),
    Blank,
    Heading("Best Boards:"),
    Field("1. ", 4, 15, 36),
    Field("2. ", 4, 16, 36),
    Field("3. ", 4, 17, 36),
    Blank,
    Heading("User References:"),
    Field("1. ", 43, 15, 37),
    Field("2. ", 43, 16, 37),
    Field("3. ", 43, 17, 37),
    Blank,
    Heading("Notes to Staff"),
    Field("", 3, 20, 77),
    Field("", 3, 21, 77),
    Field("", 3, 22, 77),
    Field("", 3, 23, 77),
    Field("", 3, 24, 77),
};

// Kind 6: couriers.
constexpr FormEntry TableC[] = {
    LeftField("Handle : ", 4),
    LeftField("Real Name/Age : ", 5),
    LeftField("Telephone # : ", 6),
    LeftField("Time Available : ", 7),
    LeftField("City/State : ", 8),
    LeftField("Modem Type/Speed : ", 9),
    LeftField("Computer Type : ", 10),
    LeftField("Monitor Type : ", 11),
    LeftField("Years BBSing : ", 12),
    Blank,
    Heading("Group Affiliations:"),
    Field("1. ", 43, 5, 37),
    Field("2. ", 43, 6, 37),
    Field("3. ", 43, 7, 37),
    Blank,
    Heading("Places to Courier to:"),
    Field("1. ", 43, 9, 37),
    Field("2. ", 43, 10, 37),
    Field("3. ", 43, 11, 37),
    Blank,
    Field("Sysop? ", 57, 13, 23),
    Field("Name/#/NUP : ", 52, 14, 28),
    Field("Sites : ", 47, 15, 33),
    Blank,
    Heading("Best Boards:"),
    Field("1. ", 4, 15, 36),
    Field("2. ", 4, 16, 36),
    Field("3. ", 4, 17, 36),
    Field("4. ", 4, 18, 36),
    Field("5. ", 4, 19, 36),
    Blank,
    Heading("User References:"),
    Field("1. ", 43, 17, 37),
    Field("2. ", 43, 18, 37),
    Field("3. ", 43, 19, 37),
    Blank,
    Heading("Notes to Staff"),
    Field("", 3, 22, 77),
    Field("", 3, 23, 77),
    Field("", 3, 24, 77),
};

// Indexed by kind minus 1. After the screen come the left column and width used by placeholder
// fields, then whether the closing instructions follow. Kinds 5 and 6 leave ownLabels empty, and
// their tables hold no OwnField.
const FormKind Kinds[] = {
    {"yox-ansi.app", &FormAnsiScreen, 20, 20, true, TableA,
     {"Graphics Card : ", "Years Drawing : ", "Cartoons Made : ", "Shaded Ansis Made : "}},
    {"yox-vga.app", &FormVgaRipScreen, 19, 21, true, TableA,
     {"Graphics Card : ", "Years Drawing : ", "Hi Res VGAs : ", "Lo Res VGAs/RIPs : "}},
    {"yox-code.app", &FormCoderScreen, 20, 20, true, TableA,
     {"Languages Known : ", "Years Coding : ", "Programs Made : ", "Largest Program : "}},
    {"yox-musc.app", &FormMusicianScreen, 19, 21, true, TableA,
     {"Sound Card Type : ", "Years Creating : ", "MODs Made : ", "Others made : "}},
    {"yox-lit.app", &FormWriterScreen, 20, 20, true, TableB, {}},
    {"yox-cour.app", &FormCourierScreen, 19, 20, false, TableC, {}},
};

// Every step writes to ApplicationFile. A field is handed to ReadField with its label, place,
// width and the answer colour. A heading is written as its text and a line end, and a blank entry
// as a lone line end.
void CarryOut(const FormEntry& entry) {
  switch (entry.sort) {
    case EntrySort::Field:
      ReadField(entry.text, static_cast<uint8_t>(entry.column), static_cast<uint8_t>(entry.row),
                AnswerColour, static_cast<int16_t>(entry.width), ApplicationFile);
      break;
    case EntrySort::Heading:
      WriteTextFile(ApplicationFile, entry.text);
      WriteLineEnd(ApplicationFile);
      break;
    case EntrySort::BlankLine:
      WriteLineEnd(ApplicationFile);
      break;
  }
}

}  // namespace

// FindFormKind(6) gives Kinds[5], the courier form; 0 or 7 gives null.
const FormKind* FindFormKind(int kind) { return kind >= 1 && kind <= 6 ? &Kinds[kind - 1] : nullptr; }

// Example: kind 2 with OwnField(2, 12) resolves to text "Years Drawing : ", column 19, row 12,
// width 21. Field("1. ", 43, 8, 37) comes back unchanged. Headings and blank lines are returned as
// they are.
FormEntry ResolveEntry(const FormKind& kind, const FormEntry& entry) {
  FormEntry resolved = entry;
  if (entry.sort != EntrySort::Field) return resolved;
  if (entry.column == Left) resolved.column = kind.leftColumn;
  if (entry.width == LeftWidth) resolved.width = kind.leftWidth;
  if (entry.ownLabel > 0) resolved.text = kind.ownLabels[entry.ownLabel - 1];
  return resolved;
}

// Null until a caller sets it; TellSaved then does nothing.
void (*FormSavedHook)(int kind, std::string_view fileName) = nullptr;

namespace {

// The kind whose last line has been handed over while the file is being
// settled (a disk-error bar may be waiting for the caller); 0 otherwise.
int formAwaitingDisk = 0;

// kind must be 1-6, as it indexes Kinds directly.
void TellSaved(int kind) {
  if (FormSavedHook) FormSavedHook(kind, Kinds[kind - 1].fileName);
}

// The form's last line is handed over: once the file is settled, every line
// is on the disk unless it was given up. Told at once, before the closing
// prompt waits for a caller who may well hang up there.
bool FinishForm(int kind) {
  // Set before settling so an ending that runs during a disk-error wait can find the kind; cleared
  // afterwards so a later ending reports nothing.
  formAwaitingDisk = kind;
  const bool saved = FinishApplicationFile();
  formAwaitingDisk = 0;
  if (saved) TellSaved(kind);
  return saved;
}

}  // namespace

// An unknown kind does nothing. The screen is drawn before the file is opened, and every entry
// runs in table order, so the file's lines follow the table.
void RunApplication(int kind) {
  const FormKind* form = FindFormKind(kind);
  if (form == nullptr) return;
  ShowScreen(*form->screen);
  OpenApplicationFile(form->fileName);
  for (const FormEntry& entry : form->entries) CarryOut(ResolveEntry(*form, entry));
  // The closing lines go into the file before it is settled, so they are settled together with the
  // answers.
  if (form->closingInstructions) WriteClosingLines(kind);
  const bool saved = FinishForm(kind);
  // Kind 6 has no closing instructions and ends with no message.
  if (form->closingInstructions) ShowClosingMessage(kind, saved);
}

void TellFormSavedAtEnd() {
  // The kind is read and cleared first, so a second call finds 0 and tells nothing.
  const int kind = formAwaitingDisk;
  formAwaitingDisk = 0;
  // Told only when the file was not given up and no lines remain unwritten.
  if (kind != 0 && !ApplicationFile.givenUp && ApplicationFile.unwritten.empty()) TellSaved(kind);
}
