// Typed characters the code page lacks, through Windows' own conversion to
// code page 437 rather than iconv.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace {

struct TypedCase {
  char32_t character;
  std::string typed;
};

TEST(WindowsCodePage, TypedCharactersTakeTheirNearestFormOrAQuestionMark) {
  const TypedCase cases[] = {
      {U'é', "\x82"},     // in the code page itself
      {U'Ā', "A"},        // Windows' best fit, one character
      {U'Ø', "O"},
      {U'–', "-"},
      {U'€', "?"},        // no form in the code page
      {U'😀', "?"},       // beyond the first plane
      {U'\u0301', ""},    // a combining accent changes its neighbour only
      {U'\uFE0F', ""},    // a variation selector
      {U'\u200D', ""},    // a zero-width joiner
  };
  for (const TypedCase& test : cases) {
    EXPECT_EQ(TypedCp437(test.character), test.typed) << "U+" << std::hex << static_cast<unsigned>(test.character);
  }
}

}  // namespace
