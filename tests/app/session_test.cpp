// One whole session that touches everything a run can: the start screen,
// every menu key (the backdrop view and switch included), all six forms with
// every editing key, full and coded answers, and Exit. CI also runs it under
// valgrind, so it stays one complete session.
#include <gtest/gtest.h>

#include <string>

#include "appfile_check.h"
#include "console/headless.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "test_support.h"

using namespace keys;

namespace {

// The first four fields of a form, with every editing key.
std::string EditedFields() {
  const std::string ignored = std::string("\x03\x07\t", 3) + Up + Down + PgUp + PgDn + F1 + F2 + Esc;
  return "abcd" + Left + Left + Backspace + Del + End + "^1" + Home + CtrlX + Ins + "X" + Ins +
         Right + Right + ignored + Enter +          // "Xd^1"
         "garbage" + CtrlX + "fresh" + Enter +      // "fresh"
         std::string(30, 'w') + Enter +              // 20 of them: the field is full
         "\xB0\xB1\xDB" + Ext(1) + Ext(200) + Enter;  // block characters; unknown keys ignored
}
// The answers they give in a field of this width (the third fills it).
std::string EditedAnswer(size_t field, int width) {
  const std::string answers[] = {"Xd^1", "fresh", std::string(width, 'w'), "\xB0\xB1\xDB"};
  return answers[field];
}
constexpr size_t EditedFieldCount = 4;

std::string FormKeys(int kind) {
  const FormKind& form = *FindFormKind(kind);
  std::string keys = EditedFields();
  int fields = 0;
  for (const FormEntry& entry : form.entries) fields += entry.sort == EntrySort::Field;
  for (int i = 4; i < fields; ++i) {
    keys += 'k';
    keys += std::to_string(i);
    keys += Enter;
  }
  if (form.closingInstructions) keys += Enter;
  return keys;
}

// Every menu key before each form: moves, the backdrop view (left by any
// key), a switch of backdrop, then the kind's number and Enter.
std::string MenuKeys(int kind) {
  std::string keys = " +-";
  keys += Up + Down + F1;
  keys += 'z';
  keys += F2 + std::to_string(kind) + Enter;
  return keys;
}

class Session : public ProgramTest {};

}  // namespace

TEST_F(Session, EveryFormAndEveryKeyInOneRun) {
  std::string script = Enter;  // the start screen
  for (int kind = 1; kind <= 6; ++kind) script += MenuKeys(kind) + FormKeys(kind);
  script += Esc + Enter;  // Exit
  headless::Start(script);

  RunMainMenu();

  EXPECT_EQ(headless::KeysLeft(), 0u);
  EXPECT_GE(headless::VirtualMillis(), 1000u);  // the exit screen's second
  for (int kind = 1; kind <= 6; ++kind) {
    const std::string name(FindFormKind(kind)->fileName);
    const std::string file = ReadFile(name);
    EXPECT_EQ(appfile_check::Problems(kind, file), "") << name;
    const FormKind& form = *FindFormKind(kind);
    size_t at = 0;
    for (size_t field = 0; field < EditedFieldCount; ++field) {
      const size_t end = file.find("\r\n", at);
      const FormEntry entry = ResolveEntry(form, form.entries[field]);
      EXPECT_EQ(file.substr(at, end - at), std::string(entry.text) + EditedAnswer(field, entry.width))
          << name;
      at = end + 2;
    }
  }
}
