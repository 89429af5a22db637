// The terminal matrix: the real program in tmux with TERM set, for the
// program, to each terminal type it is likely to meet (tmux translates what
// the program sends into its own screen), and once without any locale. The
// start screen, the menu, a form with typing and the exit screen must show
// the glyphs and colours the console holds, cell by cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "appfile_check.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "screens/screens.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

using pane::PcScreen;

constexpr int BoxLeft = 24, BoxRight = 54, BoxTop = 7, BoxBottom = 19;

bool InBox(int column, int row) {
  return column >= BoxLeft && column <= BoxRight && row >= BoxTop && row <= BoxBottom;
}

// The screens of one scripted run, taken in the headless console: the start
// screen with its prompt, the menu, the coder's form after typing, the exit.
struct Reference {
  PcScreen intro, menu, form, exit;
};

const std::string Typed = "Hello ^1 \xB1";  // a caret and a CP437 shade typed as well

Reference ReferenceScreens() {
  const std::string script = "\r3\r" + Typed + "\r";
  const size_t formIndex = 3 + Typed.size();  // the read after the typing
  Reference reference;
  headless::Start(script);
  headless::SetKeyReadHook([&](size_t index) {
    if (index == 0) reference.intro = pane::Snapshot();
    if (index == 1) reference.menu = pane::Snapshot();
    if (index == formIndex) {
      reference.form = pane::Snapshot();
      throw headless::KeyScriptExhausted("enough");
    }
  });
  try {
    RunMainMenu();
  } catch (const headless::KeyScriptExhausted&) {
  }
  headless::SetKeyReadHook(nullptr);
  reference.exit = pane::Shown(ExitScreen);
  return reference;
}

// Which backdrop the menu stands on: the one that matches outside the box.
int BackdropUnderMenu(const tmux::Screen& shown) {
  for (int number = 1; number <= 6; ++number) {
    const PcScreen backdrop = pane::Shown(*BackdropScreen(number));
    if (pane::Differences(shown, backdrop, [](int c, int r) { return !InBox(c, r); }).empty()) return number;
  }
  return 0;
}

struct TerminalCase {
  const char* name;
  const char* term;
  bool withLocale;
  const char* colorterm = "";  // empty: unset
};

const TerminalCase Terminals[] = {
    {"xterm_256color", "xterm-256color", true},
    {"tmux_256color", "tmux-256color", true},
    {"screen_256color", "screen-256color", true},
    {"xterm_8_colours", "xterm", true},
    {"linux", "linux", true},
    {"rxvt_unicode_256color", "rxvt-unicode-256color", true},
    {"no_locale", "xterm-256color", false},
    {"xterm_256color_truecolor", "xterm-256color", true, "truecolor"},
};

void PrintTo(const TerminalCase& terminal, std::ostream* out) { *out << terminal.name; }

// PC text as a UTF-8 terminal types it.
std::string AsUtf8(const std::string& pcText) {
  std::string text;
  for (char c : pcText) text += Cp437ToUtf8(static_cast<uint8_t>(c));
  return text;
}

class TerminalMatrix : public ProgramTest, public testing::WithParamInterface<TerminalCase> {};

}  // namespace

TEST_P(TerminalMatrix, StartMenuFormAndExitShowTheirGlyphsAndColours) {
  const TerminalCase& terminal = GetParam();
  const Reference reference = ReferenceScreens();
  const FormEntry field = ResolveEntry(*FindFormKind(3), FindFormKind(3)->entries[0]);

  const std::filesystem::path status = directory_ / "status";
  tmux::Session session(
      pane::Command(directory_, {terminal.term, terminal.withLocale, pane::KeepPaneAfter(status), terminal.colorterm}));

  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt)) << session.Capture().RowText(1);
  EXPECT_EQ(pane::Joined(pane::Differences(session.Capture(), reference.intro)), "") << "start screen";

  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  const tmux::Screen menu = session.Capture();
  EXPECT_EQ(pane::Joined(pane::Differences(menu, reference.menu, InBox)), "") << "menu box";
  EXPECT_NE(BackdropUnderMenu(menu), 0) << "no backdrop matches around the box";

  session.SendText("3");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(field.column, field.row)));
  session.SendText(AsUtf8(Typed));
  const int typedEnd = field.column + static_cast<int>(Typed.size());
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(typedEnd, field.row)));
  EXPECT_EQ(pane::Joined(pane::Differences(session.Capture(), reference.form)), "") << "coder form";

  // The field ended, the other 27 left empty, the closing prompt, then Exit.
  const std::vector<std::string> enters(29, "Enter");
  session.SendKeys(enters);
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendText("7");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(pane::WaitUntilEnded(session));
  EXPECT_EQ(ReadFile(status), "0\n");
  const tmux::Screen last = session.Capture();
  EXPECT_EQ(pane::Joined(pane::Differences(last, reference.exit)), "") << "exit screen";
  EXPECT_EQ(last.cursorColumn, 1);
  EXPECT_EQ(last.cursorRow, 25);

  const std::string file = ReadFile("yox-code.app");
  EXPECT_EQ(appfile_check::Problems(3, file), "");
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "Handle : " + Typed);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalMatrix, testing::ValuesIn(Terminals),
                         [](const auto& info) { return std::string(info.param.name); });
