/*
 * Replays the bytes a BBS caller would receive on an 80x25 grid and records each departure from
 * the narrow behaviour the header describes as a fault string. Feed is the one entry point. It
 * sorts the stream into glyphs, control bytes, CSI sequences and, in UTF-8 mode, multi-byte
 * characters, keeping unfinished ones in pending_ across calls. It hands them to Put, Control and
 * Sequence. Every paint goes through PaintingAttribute, so the colour state that Select sets
 * governs each cell. Cells are stored as character and attribute byte pairs.
 */
#include "bbs_terminal.h"

#include <charconv>

#include "console/cp437.h"

namespace {

// Index in the header hard-codes 80 columns, so Columns must stay 80 for cells_ and Index to
// agree.
constexpr int Columns = 80, Rows = 25;

// '[' is itself in this range, which is why Feed checks the second byte of a sequence before
// testing for a final byte.
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// Parameters of a control sequence; an empty one is `fallback`.
std::vector<int> Numbers(std::string_view text, int fallback) {
  std::vector<int> numbers;
  // Splits on every semicolon, so "" gives {fallback}, "5;" gives {5, fallback} and ";3" gives
  // {fallback, 3}.
  for (;;) {
    size_t semicolon = text.find(';');
    std::string_view part = text.substr(0, semicolon);
    int value = fallback;
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), value);
    numbers.push_back(value);
    if (semicolon == std::string_view::npos) break;
    text.remove_prefix(semicolon + 1);
  }
  return numbers;
}

size_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

char32_t DecodeUtf8(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  // Keeps the payload bits of the lead (0x7F >> 2 = 0x1F for two bytes, 0x0F for three, 0x07 for
  // four), then adds six bits per continuation byte. Example: C3 A9 gives (0x03 << 6) | 0x29 =
  // 0xE9.
  char32_t c = bytes.size() == 1 ? lead : lead & (0x7F >> bytes.size());
  for (size_t i = 1; i < bytes.size(); ++i) c = (c << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
  return c;
}

}  // namespace

// Starts as blanks in attribute 0x07, the same light grey on black PaintingAttribute falls back
// to, without recording any fault.
BbsTerminal::BbsTerminal(bool utf8, Wrap wrap) : utf8_(utf8), wrap_(wrap), cells_(Columns * Rows * 2) {
  for (size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 0x07;
  }
}

void BbsTerminal::Fault(std::string what) {
  faults_.push_back(what + " at column " + std::to_string(column_) + ", row " + std::to_string(row_));
}

// The attribute a cell is painted in now; the unknown defaults stand as
// light grey on black, as BBS terminals have them, once the fault is noted.
uint8_t BbsTerminal::PaintingAttribute() {
  if (foreground_ == DefaultColour || background_ == DefaultColour) {
    Fault("a cell painted in the terminal's default colours");
  }
  const int foreground = foreground_ == DefaultColour ? 7 : foreground_;
  const int background = background_ == DefaultColour ? 0 : background_;
  // Packs the PC attribute: foreground in bits 0-2, bold as bit 3, background in bits 4-6, blink
  // as bit 7. Example: SGR 31;44;1 gives 4 | 8 | 1 << 4 = 0x1C.
  return static_cast<uint8_t>(foreground | (bold_ ? 8 : 0) | background << 4 | (blink_ ? 0x80 : 0));
}

void BbsTerminal::Feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (!pending_.empty() && pending_[0] == '\x1b') {
      pending_ += c;
      if (pending_.size() == 2) {
        if (c != '[') {
          Fault("ESC followed by a byte other than [");
          pending_.clear();
        }
      } else if (IsFinalByte(c)) {
        Sequence(std::string_view(pending_).substr(2, pending_.size() - 3), c);
        pending_.clear();
      } else if (pending_.size() > 16) {
        Fault("an unterminated control sequence");
        pending_.clear();
      }
    } else if (!pending_.empty()) {  // inside a UTF-8 character
      pending_ += c;
      if ((byte & 0xC0) != 0x80) {
        Fault("a broken UTF-8 character");
        pending_.clear();
      } else if (pending_.size() == Utf8Length(static_cast<uint8_t>(pending_[0]))) {
        // A character with no code page 437 glyph still takes a cell, as '?', so columns stay in
        // step with the sender.
        auto glyph = UnicodeToCp437(DecodeUtf8(pending_));
        if (!glyph) Fault("a character outside code page 437");
        Put(glyph.value_or('?'));
        pending_.clear();
      }
    } else if (byte == 0x1b) {
      pending_ = c;
    } else if (byte < 0x20 || byte == 0x7F) {
      Control(byte);
    } else if (utf8_ && byte >= 0x80) {
      if (Utf8Length(byte) < 2) {
        Fault("a stray UTF-8 byte");
      } else {
        pending_ = c;
      }
    } else {
      Put(byte);
    }
  }
}

void BbsTerminal::Control(uint8_t byte) {
  // Cancelling here means a CR LF sent after column 80 under a late wrap moves down one row, not
  // two.
  wrapPending_ = false;
  if (byte == '\r') {
    column_ = 1;
  } else if (byte == '\n') {
    LineFeed();
  } else {
    Fault("control byte " + std::to_string(byte));
  }
}

void BbsTerminal::LineFeed() {
  if (row_ < Rows) {
    ++row_;
    return;
  }
  ++scrolls_;
  std::copy(cells_.begin() + Columns * 2, cells_.end(), cells_.begin());
  const uint8_t attribute = PaintingAttribute();
  for (int column = 1; column <= Columns; ++column) {
    cells_[Index(column, Rows)] = ' ';
    cells_[Index(column, Rows) + 1] = attribute;
  }
}

void BbsTerminal::Put(uint8_t glyph) {
  if (wrapPending_) {
    wrapPending_ = false;
    column_ = 1;
    LineFeed();
  }
  cells_[Index(column_, row_)] = glyph;
  cells_[Index(column_, row_) + 1] = PaintingAttribute();
  // In column 80, Immediate wraps at once (scrolling on row 25), while Late leaves the cursor on
  // column 80 until the next glyph.
  if (column_ < Columns) {
    ++column_;
  } else if (wrap_ == Wrap::Late) {
    wrapPending_ = true;
  } else {
    column_ = 1;
    LineFeed();
  }
}

// SGR's colour numbers (red first) as the PC numbers them (blue first).
constexpr int PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void BbsTerminal::Select(int code) {
  if (code == 0) {
    foreground_ = background_ = DefaultColour;
    bold_ = blink_ = false;
  } else if (code == 1) {
    bold_ = true;
  } else if (code == 5) {
    blink_ = true;
  } else if (code >= 30 && code <= 37) {
    foreground_ = PcColour[code - 30];
  } else if (code >= 40 && code <= 47) {
    background_ = PcColour[code - 40];
  } else {
    Fault("SGR " + std::to_string(code));
  }
}

void BbsTerminal::Sequence(std::string_view parameters, char final) {
  // Colours and the cursor's visibility keep a late wrap pending; anything
  // that moves or edits cancels it.
  if (final != 'm' && parameters != "?25") wrapPending_ = false;
  if (parameters == "?25" && (final == 'h' || final == 'l')) {
    cursorVisible_ = final == 'h';
    return;
  }
  if (parameters.find_first_not_of("0123456789;") != std::string_view::npos) {
    Fault("parameters \"" + std::string(parameters) + "\"");
    return;
  }
  // Empty parameters mean 0 for SGR and erase but 1 for moves and insert: ESC[m resets, ESC[J is a
  // partial erase, ESC[H homes and ESC[C moves one column.
  const std::vector<int> numbers = Numbers(parameters, final == 'm' || final == 'J' ? 0 : 1);
  auto moveTo = [&](int column, int row) {
    // A move past an edge is refused, not clamped, so the cursor stays where it was.
    if (column < 1 || column > Columns || row < 1 || row > Rows) {
      Fault(std::string("a cursor move past the edge by ESC[") + std::string(parameters) + final);
      return;
    }
    column_ = column;
    row_ = row;
  };
  switch (final) {
    case 'm':
      for (int code : numbers) Select(code);
      break;
    case 'H':
      moveTo(numbers.size() > 1 ? numbers[1] : 1, numbers[0]);
      break;
    case 'A': moveTo(column_, row_ - numbers[0]); break;
    case 'B': moveTo(column_, row_ + numbers[0]); break;
    case 'C': moveTo(column_ + numbers[0], row_); break;
    case 'D': moveTo(column_ - numbers[0], row_); break;
    case 'J':
      if (numbers[0] != 2) {
        Fault("a partial erase");
        break;
      }
      {
        const uint8_t attribute = PaintingAttribute();
        for (size_t i = 0; i < cells_.size(); i += 2) {
          cells_[i] = ' ';
          cells_[i + 1] = attribute;
        }
      }
      break;
    case '@':
      // Each pass shifts the cells right of the cursor one place, dropping column 80, then blanks
      // the cursor cell. ESC[0@ inserts nothing.
      for (int n = 0; n < numbers[0]; ++n) {
        for (int column = Columns; column > column_; --column) {
          cells_[Index(column, row_)] = cells_[Index(column - 1, row_)];
          cells_[Index(column, row_) + 1] = cells_[Index(column - 1, row_) + 1];
        }
        cells_[Index(column_, row_)] = ' ';
        cells_[Index(column_, row_) + 1] = PaintingAttribute();
      }
      break;
    default:
      Fault(std::string("unknown sequence ESC[") + std::string(parameters) + final);
  }
}
