// Transliteration through glibc's iconv.
#include "console/transliterate.h"

#include <iconv.h>
#include <locale.h>

#include <cwchar>

namespace {

constexpr char Unknown = '?';

// Transliteration: glibc's tables for converting to the code page. They come
// with the locale's character type, and only a UTF-8 one carries the full set
// (accented letters to their base letter, "≠" to "!="); the plain C locale
// knows a few punctuation marks. So the conversion runs under C.UTF-8
// whatever locale the program is in, falling back to that locale where
// C.UTF-8 is missing.
locale_t TransliterationLocale() {
  static const locale_t locale = [] {
    locale_t found = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return found ? found : newlocale(LC_CTYPE_MASK, "C.utf8", locale_t{});
  }();
  return locale;
}

// Runs `convert` with the transliteration locale as this thread's locale.
template <typename Convert>
auto InTransliterationLocale(Convert convert) {
  const locale_t locale = TransliterationLocale();
  const locale_t previous = locale ? uselocale(locale) : locale_t{};
  auto result = convert();
  if (locale) uselocale(previous);
  return result;
}

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t Converter() {
  static const iconv_t converter =
      InTransliterationLocale([] { return iconv_open("IBM437//TRANSLIT", "WCHAR_T"); });
  return converter;
}

}  // namespace

// One character through iconv: the code page's own byte for it, its
// transliteration (several characters for some: "…" is "..."), an empty
// text for a mark that only changes its neighbour, or "?".
std::string PlatformCp437Form(char32_t character) {
  const iconv_t converter = Converter();
  if (converter == NoConverter) return std::string(1, Unknown);
  wchar_t in = static_cast<wchar_t>(character);
  char out[32];
  char* inAt = reinterpret_cast<char*>(&in);
  char* outAt = out;
  size_t inLeft = sizeof in, outLeft = sizeof out;
  const size_t converted = InTransliterationLocale([&] {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
  });
  if (converted == static_cast<size_t>(-1)) return std::string(1, Unknown);
  return std::string(out, outAt);
}
