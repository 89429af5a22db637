#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "console/transliterate.h"

namespace {

// clang-format off
constexpr char32_t Glyphs[256] = {
    // 0x00: blank, then the control-character glyphs
    U' ',    U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7E: ASCII, 0x7F: house
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80: accented letters, currency
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0: shades and box drawing
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0: Greek and mathematics, 0xFF: no-break space
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// Characters typed as a look-alike of a code page letter.
constexpr std::pair<char32_t, uint8_t> LookAlikes[] = {
    {U'\u03B2', 0xE1},  // Greek small beta
    {U'\u03BC', 0xE6},  // Greek small mu
    {U'\u2211', 0xE4},  // n-ary summation
    {U'\u2126', 0xEA},  // ohm sign
    {U'\u2208', 0xEE},  // element of
    {U'\u2205', 0xED},  // empty set
};

struct Utf8Glyph {
  char bytes[4];
  uint8_t length;
};

Utf8Glyph EncodeUtf8(char32_t c) {
  Utf8Glyph g{};
  if (c < 0x80) {
    g.bytes[0] = static_cast<char>(c);
    g.length = 1;
  } else if (c < 0x800) {
    g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 2;
  } else {
    g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    g.length = 3;
  }
  return g;
}

const std::array<Utf8Glyph, 256>& Utf8Glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = EncodeUtf8(Glyphs[b]);
    return t;
  }();
  return table;
}

using ReverseEntry = std::pair<char32_t, uint8_t>;

// Sorted by character; byte 0 is left out so that space is always 32.
const std::array<ReverseEntry, 255 + std::size(LookAlikes)>& ReverseTable() {
  static const auto table = [] {
    std::array<ReverseEntry, 255 + std::size(LookAlikes)> t{};
    size_t n = 0;
    for (int b = 1; b < 256; ++b) t[n++] = {Glyphs[b], static_cast<uint8_t>(b)};
    for (const auto& alike : LookAlikes) t[n++] = alike;
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

constexpr char Unknown = '?';

// Single forms for characters whose transliteration is several characters
// that a run or a parenthesis rule (below) would not reduce to one.
constexpr std::pair<char32_t, char> SingleForms[] = {
    {U'\u2190', '<'},  // leftwards arrow, "<-"
    {U'\u2192', '>'},  // rightwards arrow, "->"
    {U'\u21D0', '<'},  // leftwards double arrow, "<="
    {U'\u21D2', '>'},  // rightwards double arrow, "=>"
};

// One character typed is one key at the most, so a transliteration of
// several characters is cut down to one: a run of one character counts once
// ("—" is "--", "…" is "..."), a letter or digit in parentheses stands
// alone ("©" is "(C)", "①" is "(1)"), and anything else ("€" is "EUR",
// "™" is "(TM)") is "?".
std::string OneCharacter(std::string text) {
  if (text.size() <= 1) return text;
  if (text.find_first_not_of(text[0]) == std::string::npos) return text.substr(0, 1);
  if (text.size() == 3 && text.front() == '(' && text.back() == ')') return text.substr(1, 1);
  return std::string(1, Unknown);
}

// One character the code page lacks, as the platform converts it; the code
// page's control bytes are keys, so none of them is ever typed text.
std::string Transliterate(char32_t character) {
  std::string text = PlatformCp437Form(character);
  for (char& c : text) {
    if (static_cast<uint8_t>(c) < 32) c = Unknown;
  }
  return text;
}

// Transliterations already made: a paste of text in another script asks for
// the same few characters again and again. Bounded, as a hostile paste may
// hold every character there is.
constexpr size_t MostRemembered = 4096;

const std::string& Remembered(char32_t character) {
  static std::unordered_map<char32_t, std::string> remembered;
  if (auto found = remembered.find(character); found != remembered.end()) return found->second;
  if (remembered.size() >= MostRemembered) remembered.clear();
  return remembered.emplace(character, OneCharacter(Transliterate(character))).first->second;
}

// C0, DEL and C1: never typed text.
bool IsControlCharacter(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return Glyphs[byte]; }

std::string_view Cp437ToUtf8(uint8_t byte) {
  const Utf8Glyph& g = Utf8Glyphs()[byte];
  return {g.bytes, g.length};
}

std::optional<uint8_t> UnicodeToCp437(char32_t character) {
  const auto& table = ReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), ReverseEntry{character, 0});
  if (it == table.end() || it->first != character) return std::nullopt;
  return it->second;
}

std::string TypedCp437(char32_t character) {
  if (IsControlCharacter(character)) return {};
  if (auto byte = UnicodeToCp437(character); byte && *byte >= 32) return std::string(1, static_cast<char>(*byte));
  for (const auto& [from, form] : SingleForms) {
    if (from == character) return std::string(1, form);
  }
  return Remembered(character);
}
