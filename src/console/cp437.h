// Code page 437, the PC's character set, and Unicode: every one of the 256
// bytes has a glyph (0-31 and 127 included), so screen cells show as text on
// a UTF-8 terminal and typed UTF-8 text turns back into PC bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The Unicode character that shows the glyph of a CP437 byte (0 shows blank).
char32_t Cp437ToUnicode(uint8_t byte);

// The same glyph as UTF-8 text.
std::string_view Cp437ToUtf8(uint8_t byte);

// The CP437 byte of a Unicode character, if the code page has one. Space is
// 32 (never the blank glyph of 0); a few look-alikes (Greek beta and mu, the
// ohm and n-ary sum signs) map to the code page's own letters.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

// What a character typed as text gives: one byte from 32 to 255 at the most,
// never a control byte and never several, since typed text must not act as
// a key, let alone as two. Its CP437 byte where the code page holds it above
// the control range; otherwise the nearest single character ("Ø" gives "O",
// "—" gives "-", "…" gives ".", "←" gives "<"), or "?" where there is none
// ("♪", "€", "😀"). Empty for a mark that only changes the character before
// it (a combining accent, a variation selector, a zero-width joiner) and for
// the C1 control characters.
std::string TypedCp437(char32_t character);
