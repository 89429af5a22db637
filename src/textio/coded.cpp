#include "textio/coded.h"

#include "console/console.h"

const uint8_t CodePalette[16] = {0x0F, 0x07, 0x01, 0x09, 0x0A, 0x02, 0x05, 0x1F,
                                 0x06, 0x08, 0x04, 0x03, 0x0B, 0x0C, 0x0D, 0x0E};

uint8_t CachedAttr = 0;

namespace {

constexpr uint8_t CodeCtrlC = 3;
constexpr uint8_t CodeCaret = '^';

bool IsCodeCharacter(uint8_t c) { return c == CodeCtrlC || c == CodeCaret; }

// The palette code a byte after a code character selects, or -1 when the
// pair is written as two plain characters.
int SelectedCode(uint8_t b) {
  if (b <= 15) return b;
  if (b == '0') return 0;
  if (b == '1') return 1;
  return -1;
}

}  // namespace

// Compared with CachedAttr alone: a caller's own SetTextColor since the last
// assignment is deliberately left standing.
void SetAttrCached(uint8_t attr) {
  if (attr == CachedAttr) return;
  TextAttr = attr;
  CachedAttr = attr;
}

void SetCodedAttr(uint8_t code) {
  if (code <= 15) SetAttrCached(CodePalette[code]);
}

void WriteCoded(std::string_view text) {
  size_t position = 0;
  while (position < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[position]);
    if (!IsCodeCharacter(c) || position + 1 == text.size()) {
      WriteText(text[position]);
      ++position;
      continue;
    }
    uint8_t following = static_cast<uint8_t>(text[position + 1]);
    int code = SelectedCode(following);
    if (code >= 0) {
      SetCodedAttr(static_cast<uint8_t>(code));
    } else {
      WriteText(text[position]);
      WriteText(text[position + 1]);
    }
    position += 2;
  }
  SetCodedAttr(1);
}

std::string StripCodes(std::string_view text) {
  std::string visible;
  size_t position = 0;
  while (position < text.size()) {
    if (IsCodeCharacter(static_cast<uint8_t>(text[position]))) {
      position += 2;
    } else {
      visible += text[position++];
    }
  }
  return visible;
}
