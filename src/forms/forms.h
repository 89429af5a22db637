// The six application forms: picture, file, and the entries asked in order.
#pragma once

#include <span>
#include <string_view>

#include "screens/decode.h"

enum class EntrySort { Field, BlankLine, Heading };

// One step of a form. A field's column 0 and width 0 stand for the kind's
// left-hand column and width; ownLabel 1-4 picks one of the kind's own labels.
struct FormEntry {
  EntrySort sort;
  std::string_view text;
  int column = 0;
  int row = 0;
  int width = 0;
  int ownLabel = 0;
};

struct FormKind {
  std::string_view fileName;
  const CrunchedScreen* screen;
  int leftColumn;
  int leftWidth;
  bool closingInstructions;
  std::span<const FormEntry> entries;
  std::string_view ownLabels[4];
};

// The kind's form description, kinds 1-6; null for any other number.
const FormKind* FindFormKind(int kind);

// A form entry with the kind's left column, width and own labels filled in.
FormEntry ResolveEntry(const FormKind& kind, const FormEntry& entry);

// Runs the form of the kind from its picture to its last field (and the
// closing instructions for kinds 1-5).
void RunApplication(int kind);

// Told of each form whose last line is on the disk, with the file its
// answers went to: as soon as it is, before the closing prompt.
extern void (*FormSavedHook)(int kind, std::string_view fileName);

// For an ending that completed the open file without asking (the hangup
// hook) while the form's last lines waited on a disk-error bar: tells
// FormSavedHook if they have reached the disk now.
void TellFormSavedAtEnd();
