// Key storms: long runs of random keys through the whole program in the
// headless console, as PC key bytes and as terminal bytes that the key
// decoder turns into PC keys. Whatever is typed, the program must neither
// crash nor stop for good, and every application file it leaves must be
// well-formed with no answer wider than its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "appfile_check.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/keydecoder.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "menu/menu.h"
#include "test_support.h"
#include "tmux_driver.h"
#include "yoxapp_pane.h"

namespace {

constexpr size_t StormBytes = 100000;

class Storm {
 public:
  explicit Storm(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  char Byte(int low, int high) { return static_cast<char>(low + Pick(high - low + 1)); }

  std::string Text(int maxLength) {
    std::string text;
    for (int n = 1 + Pick(maxLength); n > 0; --n) text += Byte(32, 126);
    return text;
  }

  // PC key bytes as GetKey delivers them: Enter-heavy so that forms get
  // filled, with pasted text, extended keys (the editing keys and any code),
  // control bytes, Esc, bytes above 127 and escape sequences typed as keys.
  std::string PcKeys(size_t count) {
    static const std::string Sequences[] = {"\x1b[2J", "\x1b]0;title\a", "\x1b[31m", "\x1b" "c"};
    static const char EditingCodes[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 59, 60};
    std::string keys;
    while (keys.size() < count) {
      const int choice = Pick(100);
      if (choice < 35) {
        keys += '\r';
      } else if (choice < 55) {
        keys += Text(40);
      } else if (choice < 65) {
        keys += '\0';
        keys += Pick(2) ? EditingCodes[Pick(sizeof EditingCodes)] : Byte(0, 255);
      } else if (choice < 75) {
        static const char Controls[] = {8, 24, 3, 27, 9, 10};
        keys += Pick(2) ? Controls[Pick(sizeof Controls)] : Byte(1, 31);
      } else if (choice < 85) {
        for (int n = 1 + Pick(5); n > 0; --n) keys += Byte(128, 255);
      } else if (choice < 90) {
        keys += Sequences[Pick(4)];
      } else {
        keys += "1234567+- "[Pick(10)];
      }
    }
    keys.resize(count);
    return keys;
  }

  // Terminal bytes: key sequences of several terminals, UTF-8 text, invalid
  // UTF-8, unknown and broken sequences, pastes and control bytes. Without
  // `exits`, nothing that could reach Exit in the menu: no Esc key, no Alt+]
  // (its code byte is Esc's), no 7; every Esc then starts a whole sequence.
  std::string TerminalBytes(size_t count, bool exits = true) {
    static const std::string Keys[] = {
        "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1bOD", "\x1b[H", "\x1b[F",
        "\x1b[1~", "\x1b[4~", "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1bOQ", "\x1b[11~", "\x1b[[A",
        "\x1b[7~", "\x1b[8~", "\x1b[3$", "\x1b[1;5C", "\x7f", "\x1b[?25h", "\x1b[2J", "\x1b[200~",
        "\x1b[201~", "\x1b[31m",
        // the ones that may mean Esc
        "\x1b", "\x1bx", "\x1b]0;title\a", "\x1b[", "\x1bO"};
    constexpr int EscFreeKeys = std::size(Keys) - 5;
    static const std::string Utf8[] = {"\xc3\xa9", "\xe2\x96\x91", "\xe2\x94\x80", "\xc2\xa3",
                                       "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc3", "\xe2\x96"};
    std::string bytes;
    while (bytes.size() < count) {
      const int choice = Pick(100);
      if (choice < 35) {
        bytes += Pick(4) ? '\r' : '\n';
      } else if (choice < 55) {
        std::string text = Text(40);
        if (!exits) std::replace(text.begin(), text.end(), '7', '8');
        bytes += text;
      } else if (choice < 75) {
        bytes += Keys[Pick(exits ? std::size(Keys) : EscFreeKeys)];
      } else if (choice < 85) {
        bytes += Utf8[Pick(std::size(Utf8))];
      } else if (choice < 92) {
        bytes += Byte(128, 255);
      } else {
        const char control = Byte(0, 31);
        bytes += !exits && control == '\x1b' ? '\x1c' : control;
      }
    }
    return bytes;
  }

 private:
  std::mt19937 random_;
};

// What a terminal backend hands the console for a byte stream: reads of
// random size, with an escape timeout now and then.
std::string DecodeInReads(const std::string& bytes, Storm& storm) {
  KeyDecoder decoder;
  std::string keys;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = std::min<size_t>(1 + storm.Pick(64), bytes.size() - at);
    decoder.Feed(std::string_view(bytes).substr(at, length));
    at += length;
    decoder.TakeKeys(keys);
    if (storm.Pick(4) == 0) decoder.Expire(keys);
  }
  decoder.Expire(keys);
  return keys;
}

// Keys that end any run from wherever the storm left it: in a field Esc is
// ignored and Enter ends the field, at a prompt Enter goes on, over a
// backdrop any key returns to the menu, and in the menu Esc selects Exit and
// Enter takes it. The longest form has 42 steps.
std::string EndingKeys() {
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "\x1b\r";
  return keys;
}

class KeyStorm : public ProgramTest {
 protected:
  // Runs the program again and again until the storm is used up (Esc and
  // Enter in the menu end a run), checking the files after every run.
  void RunStorm(const std::string& storm) {
    const std::string script = storm + EndingKeys();
    size_t used = 0;
    while (used < storm.size()) {
      headless::Start(std::string_view(script).substr(used));
      CachedAttr = 0;
      CurrentBackdrop = 0;
      ASSERT_NO_THROW(RunMainMenu()) << "run " << runs_ << " starting at key " << used;
      used = script.size() - headless::KeysLeft();
      ++runs_;
      ExpectFilesWellFormed();
      if (HasFailure()) return;
    }
  }

  void ExpectFilesWellFormed() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      const int kind = appfile_check::KindOfFile(name);
      ASSERT_NE(kind, 0) << "unexpected file " << name;
      kindsSeen_.insert(kind);
      EXPECT_EQ(appfile_check::Problems(kind, ReadFile(name)), "") << name << " after run " << runs_;
    }
  }

  int runs_ = 0;
  std::set<int> kindsSeen_;
};

}  // namespace

TEST_F(KeyStorm, HundredThousandPcKeyBytesLeaveOnlyWellFormedFiles) {
  Storm storm(20240601);
  RunStorm(storm.PcKeys(StormBytes));
  EXPECT_GE(kindsSeen_.size(), 4u) << "the storm should reach most forms";
  EXPECT_GT(runs_, 1);
}

TEST_F(KeyStorm, HundredThousandTerminalBytesThroughTheKeyDecoder) {
  Storm storm(7);
  const std::string keys = DecodeInReads(storm.TerminalBytes(StormBytes), storm);
  RunStorm(keys);
  EXPECT_GE(kindsSeen_.size(), 4u);
}

// The check the storms rely on must see the faults it is there for.
TEST_F(KeyStorm, TheFileCheckCatchesMalformedFiles) {
  headless::Start(std::string(20, 'w') + std::string(60, '\r'));
  RunApplication(1);
  CloseApplicationFile();
  const std::string good = ReadFile("yox-ansi.app");
  ASSERT_EQ(appfile_check::Problems(1, good), "");

  std::string wide = good;
  wide.insert(good.find("\r\n"), "w");  // Handle: 21 characters in a 20-wide field
  std::string loneLf = good;
  loneLf.erase(loneLf.find("\r\n"), 1);
  const struct {
    std::string text;
    const char* problem;
  } cases[] = {
      {wide, "answer wider than its field"},
      {loneLf, "a lone CR or LF"},
      {good.substr(0, good.size() - 2), "no CR LF"},
      {good + "\r\n", "43 lines"},
      {"X" + good, "not its label"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(appfile_check::Problems(1, c.text).find(c.problem), std::string::npos) << c.problem;
  }
}

// ---------------------------------------------------------------------------
// The real program in tmux.

namespace {

// Terminal bytes as the console receives them: every key the decoder makes
// of them, nothing held back.
std::string PcKeysOf(const std::string& bytes) {
  KeyDecoder decoder;
  std::string keys;
  decoder.Feed(bytes);
  decoder.Expire(keys);
  return keys;
}

// Text as a UTF-8 terminal sends it for these CP437 characters.
std::string Utf8Of(uint8_t from, uint8_t to) {
  std::string text;
  for (int c = from; c <= to; ++c) text += Cp437ToUtf8(static_cast<uint8_t>(c));
  return text;
}

}  // namespace

// Sequences that would clear the screen, set the title, change colours or
// reset the terminal, typed into fields, and every glyph above 127: nothing
// typed may reach the terminal as anything but a glyph, so the pane shows
// exactly what the console holds and its title stays.
TEST_F(KeyStorm, TypedEscapeSequencesNeverReachTheTerminal) {
  const std::string fields[] = {
      "\x1b[2J\x1b]0;pwned\a\x1b[31m\x1b" "c\xc2\x9b" "2J\x1b[?1049l\x1bP+q\x1b\\",
      Utf8Of(0x80, 0x93),
      Utf8Of(0xE0, 0xF3),
  };
  std::string keys = "\r1\r";
  for (const std::string& field : fields) keys += PcKeysOf(field) + "\r";
  keys.pop_back();  // the last field stays open

  pane::PcScreen expected;
  int cursorColumn = 0, cursorRow = 0;
  headless::Start(keys);
  headless::SetKeyReadHook([&](size_t index) {
    if (index < keys.size()) return;
    expected = pane::Snapshot();
    cursorColumn = WhereX();
    cursorRow = WhereY();
    throw headless::KeyScriptExhausted("done");
  });
  EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);
  headless::SetKeyReadHook(nullptr);

  tmux::Session session(pane::Command(directory_, {"xterm-256color", true, "exec sleep 600"}));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  const std::string title = session.Tmux({"display", "-p", "-t", "main", "#{pane_title}"});
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::ShowsMenu));
  session.SendText("1");
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(20, 4)));
  for (size_t i = 0; i < std::size(fields); ++i) {
    session.SendBytes(fields[i]);
    if (i + 1 < std::size(fields)) session.SendKeys({"Enter"});
  }
  ASSERT_TRUE(session.WaitFor(pane::CursorAt(cursorColumn, cursorRow)));
  const tmux::Screen shown = session.Capture();
  EXPECT_EQ(pane::Joined(pane::Differences(shown, expected)), "");
  EXPECT_EQ(session.Tmux({"display", "-p", "-t", "main", "#{pane_title}"}), title);
  EXPECT_EQ(session.Tmux({"display", "-p", "-t", "main", "#{alternate_on}"}), "1\n");
}

// A storm of terminal bytes typed into one run of the real program (keys
// typed while the exit screen stands are the ending program's, so the storm
// holds no way to Exit), then Exit. The run must end with status 0 and every
// file left must be well-formed. YOX_TMUX_STORM_BYTES sets the storm's size.
TEST_F(KeyStorm, TerminalBytesThroughTheRealProgram) {
  const char* size = std::getenv("YOX_TMUX_STORM_BYTES");
  const size_t stormBytes = size ? std::strtoul(size, nullptr, 10) : StormBytes;
  const std::filesystem::path run = directory_ / "run";
  std::filesystem::create_directory(run);
  // Raw mode before the program starts too, so that no byte becomes a signal
  // or an end of file for the shell; the program gives back what it found.
  tmux::Session session("cd '" + run.string() + "' && stty raw -echo && " +
                        "env TERM=xterm-256color LANG=C.UTF-8 " YOXAPP_PATH "; " +
                        pane::KeepPaneAfter(directory_ / "status"));
  ASSERT_TRUE(session.WaitFor(pane::ShowsPrompt));
  const int pid = pane::ProgramPid(session);
  ASSERT_NE(pid, 0);
  const uint64_t readBefore = pane::BytesRead(pid);

  Storm storm(99);
  const std::string bytes = storm.TerminalBytes(stormBytes, false);
  for (size_t at = 0; at < bytes.size(); at += 1000) session.SendBytes(bytes.substr(at, 1000));
  // Every byte read by the same, still running program.
  ASSERT_TRUE(session.WaitFor([&](const tmux::Screen&) { return pane::BytesRead(pid) - readBefore >= bytes.size(); },
                              std::chrono::minutes(5)))
      << pane::BytesRead(pid) - readBefore << " of " << bytes.size() << " bytes read";
  EXPECT_EQ(pane::ProgramPid(session), pid);

  std::string ending;
  for (int i = 0; i < 200; ++i) ending += "7\r";  // ends a field, a prompt, a view, or takes Exit
  session.SendBytes(ending);
  ASSERT_TRUE(pane::WaitUntilEnded(session));
  EXPECT_EQ(ReadFile((directory_ / "status").string()), "0\n");
  std::filesystem::current_path(run);
  ExpectFilesWellFormed();
  std::printf("[ storm    ] %zu bytes typed, %zu kinds of file written\n", bytes.size(), kindsSeen_.size());
}
