// Console key events into PC key bytes: the key table, characters typed as
// characters, and the events wine delivers as tmux passes keys on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "windows/keys.h"

namespace {

// One console key event as a case lists it. Only key, scan and character lack defaults, so the
// shortest entry is a single press with no modifier flags; giving a release or a repeat count
// needs every field before it.
struct Event {
  WORD virtualKey;
  WORD scan;
  wchar_t character;
  DWORD state = 0;
  bool down = true;
  WORD repeats = 1;
};

// The events of one case go in order to a single decoder, and bytes is everything that decoder
// appended; name also becomes the test's name through CaseName.
struct KeyCase {
  const char* name;
  std::vector<Event> events;
  std::string bytes;
};

// key{} zeroes the whole record first, so any member not set below is zero.
KEY_EVENT_RECORD RecordOf(const Event& event) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = event.down;
  key.wRepeatCount = event.repeats;
  key.wVirtualKeyCode = event.virtualKey;
  key.wVirtualScanCode = event.scan;
  key.uChar.UnicodeChar = event.character;
  key.dwControlKeyState = event.state;
  return key;
}

// A PC extended key is two bytes, a zero and then the scan code: Ext(0x3B) is F1. The initializer
// list keeps the leading NUL in a string of length two, where construction from a C string would
// stop at it; codes above 127, such as 133 for F11, keep their byte through the char cast.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Each case starts from a fresh decoder, so pending state, such as half a surrogate pair, carries
// only across the events of one case.
const KeyCase KeyCases[] = {
    {"letter", {{'A', 0x1E, L'a'}}, "a"},
    {"shifted letter", {{'A', 0x1E, L'A', SHIFT_PRESSED}}, "A"},
    {"release gives nothing", {{'A', 0x1E, L'a', 0, false}}, ""},
    {"Enter", {{VK_RETURN, 0x1C, L'\r'}}, "\r"},
    {"Esc with its character", {{VK_ESCAPE, 0x01, 0x1B}}, "\x1b"},
    {"Esc as wine gives it, without one", {{VK_ESCAPE, 0x01, 0}}, "\x1b"},
    {"Backspace", {{VK_BACK, 0x0E, L'\b'}}, "\b"},
    {"Ctrl+Backspace is Backspace", {{VK_BACK, 0x0E, 0x7F, LEFT_CTRL_PRESSED}}, "\b"},
    {"Tab", {{VK_TAB, 0x0F, L'\t'}}, "\t"},
    {"Shift+Tab", {{VK_TAB, 0x0F, L'\t', SHIFT_PRESSED}}, Ext(15)},
    {"Ctrl+C as a key", {{'C', 0x2E, 3, LEFT_CTRL_PRESSED}}, "\x03"},
    {"Ctrl+X", {{'X', 0x2D, 0x18, RIGHT_CTRL_PRESSED}}, "\x18"},
    {"F1", {{VK_F1, 0x3B, 0}}, Ext(0x3B)},
    {"F10", {{VK_F10, 0x44, 0}}, Ext(0x44)},
    {"F11", {{VK_F11, 0x57, 0}}, Ext(133)},
    {"F12", {{VK_F12, 0x58, 0}}, Ext(134)},
    {"Shift+F1 is F1, as on the terminal", {{VK_F1, 0x3B, 0, SHIFT_PRESSED}}, Ext(0x3B)},
    {"Up, grey", {{VK_UP, 0x48, 0, ENHANCED_KEY}}, Ext(0x48)},
    {"Up without the enhanced flag (wine)", {{VK_UP, 0x48, 0}}, Ext(0x48)},
    {"Ctrl+Left is Left", {{VK_LEFT, 0x4B, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY}}, Ext(0x4B)},
    {"Right", {{VK_RIGHT, 0x4D, 0, ENHANCED_KEY}}, Ext(0x4D)},
    {"Down", {{VK_DOWN, 0x50, 0, ENHANCED_KEY}}, Ext(0x50)},
    {"Home", {{VK_HOME, 0x47, 0, ENHANCED_KEY}}, Ext(0x47)},
    {"End", {{VK_END, 0x4F, 0, ENHANCED_KEY}}, Ext(0x4F)},
    {"PgUp", {{VK_PRIOR, 0x49, 0, ENHANCED_KEY}}, Ext(0x49)},
    {"PgDn", {{VK_NEXT, 0x51, 0, ENHANCED_KEY}}, Ext(0x51)},
    {"Insert", {{VK_INSERT, 0x52, 0, ENHANCED_KEY}}, Ext(0x52)},
    {"Delete", {{VK_DELETE, 0x53, 0, ENHANCED_KEY}}, Ext(0x53)},
    {"keypad End, Num Lock off", {{VK_END, 0x4F, 0}}, Ext(0x4F)},
    {"keypad 7, Num Lock on", {{VK_NUMPAD7, 0x47, L'7'}}, "7"},
    {"a key wine could not name (tmux's Home)", {{0, 0, 0}}, ""},
    {"Shift alone", {{VK_SHIFT, 0x2A, 0, SHIFT_PRESSED}}, ""},
    {"Alt+X", {{'X', 0x2D, L'x', LEFT_ALT_PRESSED}}, Ext(0x2D)},
    {"Alt+Q", {{'Q', 0x10, L'q', RIGHT_ALT_PRESSED}}, Ext(0x10)},
    {"Alt+1", {{'1', 0x02, L'1', LEFT_ALT_PRESSED}}, Ext(120)},
    {"Alt+=", {{VK_OEM_PLUS, 0x0D, L'=', LEFT_ALT_PRESSED}}, Ext(131)},
    {"Alt+Enter", {{VK_RETURN, 0x1C, L'\r', LEFT_ALT_PRESSED}}, Ext(28)},
    {"Alt+Backspace", {{VK_BACK, 0x0E, L'\b', LEFT_ALT_PRESSED}}, Ext(14)},
    {"AltGr types its character", {{'Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}}, "@"},
    {"Alt+keypad entry: the digits give nothing, the release the character",
     {{VK_MENU, 0x38, 0, LEFT_ALT_PRESSED},
      {VK_END, 0x4F, 0, LEFT_ALT_PRESSED},
      {VK_NUMPAD3, 0x51, 0, LEFT_ALT_PRESSED | NUMLOCK_ON},
      {VK_MENU, 0x38, L'\x00e9', 0, false}},
     "\x82"},
    {"accented letter in the code page", {{0, 0, L'\x00e9'}}, "\x82"},
    {"block character", {{0, 0, L'\x2588'}}, "\xdb"},
    {"letter the code page lacks, as its nearest", {{0, 0, L'\x0100'}}, "A"},
    {"C1 control character is not text", {{0, 0, L'\x0085'}}, ""},
    {"held key repeats", {{'W', 0x11, L'w', 0, true, 3}}, "www"},
    {"no more than 32 repeats in one event", {{'W', 0x11, L'w', 0, true, 1000}}, std::string(32, 'w')},
    {"character beyond the first plane, in two events", {{0, 0, L'\xd83d'}, {0, 0, L'\xde00'}}, "?"},
    {"half a pair, then a letter", {{0, 0, L'\xd83d'}, {'A', 0x1E, L'a'}}, "?a"},
    {"the second half alone", {{0, 0, L'\xde00'}}, "?"},
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

// Take only appends, so a case whose events give nothing expects an empty string.
TEST_P(KeyTable, GivesPcBytes) {
  KeyEventDecoder decoder;
  std::string bytes;
  for (const Event& event : GetParam().events) decoder.Take(RecordOf(event), bytes);
  EXPECT_EQ(bytes, GetParam().bytes);
}

std::string CaseName(const testing::TestParamInfo<KeyCase>& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores in parameter names, so each other
  // character becomes an underscore: "Alt+=" becomes "Alt__". Case names must stay distinct after
  // this mapping.
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, testing::ValuesIn(KeyCases), CaseName);

// A high surrogate on its own is held until the next event. Without Clear it would still be
// pending when the letter arrives and come out as "?a", as the "half a pair" case shows.
TEST(KeyEventDecoder, ClearForgetsHalfACharacter) {
  KeyEventDecoder decoder;
  std::string bytes;
  decoder.Take(RecordOf({0, 0, L'\xd83d'}), bytes);
  decoder.Clear();
  decoder.Take(RecordOf({'A', 0x1E, L'a'}), bytes);
  EXPECT_EQ(bytes, "a");
}

}  // namespace
