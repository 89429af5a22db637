#include "windows/keys.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/cp437.h"

namespace {

// The keys without a character, by virtual key, and their PC scan codes.
struct VirtualKeyRow {
  WORD virtualKey;
  uint8_t scan;
};
constexpr VirtualKeyRow VirtualKeys[] = {
    {VK_F1, 59},     {VK_F2, 60},    {VK_F3, 61},    {VK_F4, 62},   {VK_F5, 63},    {VK_F6, 64},
    {VK_F7, 65},     {VK_F8, 66},    {VK_F9, 67},    {VK_F10, 68},  {VK_F11, 133},  {VK_F12, 134},
    {VK_HOME, 71},   {VK_UP, 72},    {VK_PRIOR, 73}, {VK_LEFT, 75}, {VK_RIGHT, 77}, {VK_END, 79},
    {VK_DOWN, 80},   {VK_NEXT, 81},  {VK_INSERT, 82}, {VK_DELETE, 83},
};
constexpr uint8_t ScanShiftTab = 15;

// Keys whose character is a control byte; a console that leaves the
// character out (wine's, for Esc) still gives the byte.
struct ControlKeyRow {
  WORD virtualKey;
  char byte;
};
constexpr ControlKeyRow ControlKeys[] = {{VK_ESCAPE, '\x1b'}, {VK_RETURN, '\r'}, {VK_BACK, '\b'}, {VK_TAB, '\t'}};

// Scan codes of the main block whose Alt code is the scan code itself (the
// letters, punctuation, Backspace and Enter), and of the digit row, whose
// Alt codes start at 120.
struct ScanRange {
  WORD first, last;
};
constexpr ScanRange AltAsItself[] = {{0x0E, 0x0E}, {0x10, 0x1C}, {0x1E, 0x29}, {0x2B, 0x35}};
constexpr ScanRange DigitRow = {0x02, 0x0D};
constexpr uint8_t AltDigitRowBase = 120;
// The numeric keypad's scan codes: with Alt held they enter a character by
// its number, which comes with the Alt key's release.
constexpr ScanRange Keypad = {0x47, 0x53};

// A held key repeats; more repeats than this in one event are not typing.
constexpr WORD MostRepeats = 32;

bool Within(WORD scan, ScanRange range) { return scan >= range.first && scan <= range.last; }

std::optional<uint8_t> ScanOf(WORD virtualKey) {
  for (const VirtualKeyRow& row : VirtualKeys) {
    if (row.virtualKey == virtualKey) return row.scan;
  }
  return std::nullopt;
}

std::optional<char> ControlByteOf(WORD virtualKey) {
  for (const ControlKeyRow& row : ControlKeys) {
    if (row.virtualKey == virtualKey) return row.byte;
  }
  return std::nullopt;
}

std::optional<uint8_t> AltCodeOf(WORD scan) {
  for (const ScanRange& range : AltAsItself) {
    if (Within(scan, range)) return static_cast<uint8_t>(scan);
  }
  if (Within(scan, DigitRow)) return static_cast<uint8_t>(AltDigitRowBase + scan - DigitRow.first);
  return std::nullopt;
}

void EmitExtended(uint8_t scan, std::string& out) {
  out += '\0';
  out += static_cast<char>(scan);
}

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr char NoForm = '?';

}  // namespace

void KeyEventDecoder::Take(const KEY_EVENT_RECORD& key, std::string& out) {
  if (!key.bKeyDown) {
    if (key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0) TypeUnit(key.uChar.UnicodeChar, out);
    return;
  }
  const WORD repeats = std::clamp<WORD>(key.wRepeatCount, 1, MostRepeats);
  for (WORD i = 0; i < repeats; ++i) TakeOnce(key, out);
}

void KeyEventDecoder::TakeOnce(const KEY_EVENT_RECORD& key, std::string& out) {
  const DWORD state = key.dwControlKeyState;
  // AltGr is Right Alt with Left Ctrl: it types characters, it is no Alt.
  const bool altGr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED);
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !altGr;
  const bool keypad = !(state & ENHANCED_KEY) && Within(key.wVirtualScanCode, Keypad);
  if (alt && (keypad || (key.wVirtualKeyCode >= VK_NUMPAD0 && key.wVirtualKeyCode <= VK_NUMPAD9))) return;
  if (auto scan = ScanOf(key.wVirtualKeyCode)) {
    EmitExtended(*scan, out);
    return;
  }
  if (key.wVirtualKeyCode == VK_TAB && (state & SHIFT_PRESSED)) {
    EmitExtended(ScanShiftTab, out);
    return;
  }
  if (alt) {
    if (auto code = AltCodeOf(key.wVirtualScanCode)) EmitExtended(*code, out);
    return;
  }
  if (key.uChar.UnicodeChar != 0) {
    TypeUnit(key.uChar.UnicodeChar, out);
  } else if (auto byte = ControlByteOf(key.wVirtualKeyCode)) {
    out += *byte;
  }
}

// One UTF-16 unit of what was typed: control characters are keys (Enter,
// Esc, Backspace, Tab, Ctrl+letters), Ctrl+Backspace's DEL is Backspace as
// on the terminal, and anything else is text; a character beyond the first
// 65536 comes as two units, in two events.
void KeyEventDecoder::TypeUnit(wchar_t unit, std::string& out) {
  if (IsHighSurrogate(unit)) {
    if (highSurrogate_ != 0) out += NoForm;
    highSurrogate_ = unit;
    return;
  }
  if (IsLowSurrogate(unit)) {
    if (highSurrogate_ == 0) {
      out += NoForm;
      return;
    }
    const char32_t character = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) +
                               (static_cast<char32_t>(unit) - 0xDC00);
    highSurrogate_ = 0;
    out += TypedCp437(character);
    return;
  }
  if (highSurrogate_ != 0) {
    out += NoForm;  // the pair was broken off
    highSurrogate_ = 0;
  }
  if (unit < 0x20) {
    out += static_cast<char>(unit);
  } else if (unit == 0x7F) {
    out += '\b';
  } else {
    out += TypedCp437(unit);
  }
}
