// A form answered field by field with "a1", "a2", ...: where its fields
// stand on the screen and the whole file those answers give.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/headless.h"
#include "forms/appfile.h"
#include "forms/forms.h"

namespace form_answers {

struct FieldPlace {
  int column, row;
};

inline std::vector<FieldPlace> FieldPlaces(int kind) {
  const FormKind& form = *FindFormKind(kind);
  std::vector<FieldPlace> places;
  for (const FormEntry& raw : form.entries) {
    const FormEntry entry = ResolveEntry(form, raw);
    if (entry.sort == EntrySort::Field) places.push_back({entry.column, entry.row});
  }
  return places;
}

inline std::string Answer(int field) { return std::string("a").append(std::to_string(field)); }

// The whole file of a form answered with Answer(1), Answer(2), ... (made
// with the headless console in the current directory).
inline std::string FullFile(int kind) {
  headless::Start();
  OpenApplicationFile("expected.app");
  const FormKind& form = *FindFormKind(kind);
  int field = 0;
  for (const FormEntry& raw : form.entries) {
    const FormEntry entry = ResolveEntry(form, raw);
    WriteTextFile(ApplicationFile, entry.text);
    if (entry.sort == EntrySort::Field) WriteTextFile(ApplicationFile, Answer(++field));
    WriteLineEnd(ApplicationFile);
  }
  WriteClosingLines(kind);  // nothing for the courier
  CloseApplicationFile();
  std::ifstream in("expected.app", std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove("expected.app");
  return text;
}

}  // namespace form_answers
