// Characters code page 437 lacks, through Windows' own conversion to the
// code page: its best fit where that is one character ("Ā" as "A"), "?"
// otherwise. A mark that only changes the character before it gives
// nothing, as it does through iconv.
#include <windows.h>

#include "console/transliterate.h"

namespace {

constexpr UINT Cp437 = 437;

bool IsUtf16Unit(char32_t character) { return character < 0xD800 || (character >= 0xE000 && character <= 0xFFFF); }

// Combining accents, variation selectors and the zero-width joiners.
bool OnlyChangesItsNeighbour(wchar_t unit) {
  WORD type = 0;
  if (unit == 0x200B || unit == 0x200C || unit == 0x200D || unit == 0x2060 || unit == 0xFEFF) return true;
  // A precomposed letter is marked non-spacing too (for its accent), but
  // also as a letter.
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) && (type & C3_NONSPACING) && !(type & C3_ALPHA);
}

}  // namespace

std::string PlatformCp437Form(char32_t character) {
  if (!IsUtf16Unit(character)) return "?";
  const wchar_t unit = static_cast<wchar_t>(character);
  if (OnlyChangesItsNeighbour(unit)) return {};
  char out[4];
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(Cp437, 0, &unit, 1, out, sizeof out, nullptr, &usedDefault);
  if (length != 1 || usedDefault) return "?";
  return std::string(1, out[0]);
}
