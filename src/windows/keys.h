// Console key events into the PC key byte protocol, by the key itself (its
// virtual key and scan code) rather than by what a terminal would send: a
// key without a character gives 0 and its PC scan code (F1 0x3B, Up 0x48,
// Insert 0x52), Alt with a key of the main block the PC's Alt code, and a
// typed character is a typed character, as on the terminal: its code page
// 437 byte, or its nearest form. Modifiers on cursor and function keys are
// ignored, as the terminal's key decoder ignores them.
#pragma once

#include <windows.h>

#include <string>

class KeyEventDecoder {
 public:
  // Appends the PC bytes of one key event (each repeat of it); a key's
  // release gives nothing, but for the character an Alt+keypad entry
  // delivers with the Alt key's release.
  void Take(const KEY_EVENT_RECORD& key, std::string& out);
  // Forgets half a character (the first of a surrogate pair).
  void Clear() { highSurrogate_ = 0; }

 private:
  void TakeOnce(const KEY_EVENT_RECORD& key, std::string& out);
  void TypeUnit(wchar_t unit, std::string& out);

  wchar_t highSurrogate_ = 0;
};
