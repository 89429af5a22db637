#include "door/doorkeys.h"

#include <cstdint>

namespace {

constexpr char Esc = '\x1b';

// CTerm keys as the xterm keys of the same name, so that what goes on to
// KeyDecoder is one family. Home (ESC[H) and the cursor keys are the same in
// both.
struct KeyTranslation {
  std::string_view cterm;
  std::string_view xterm;
};
constexpr KeyTranslation CtermKeys[] = {
    {"\x1b[K", "\x1b[4~"},  // End
    {"\x1b[@", "\x1b[2~"},  // Insert
    {"\x1b[V", "\x1b[5~"},  // PgUp
    {"\x1b[U", "\x1b[6~"},  // PgDn
};

// "CTerm" in decimal character codes leads a CTerm terminal's answer to
// the device-attributes query: ESC [ = 67;84;101;114;109;... c
constexpr std::string_view CtermAnswerStart = "\x1b[=67;84;101;114;109";

// A sequence this long without its final byte is not a key or an answer
// (CTerm's names its version in decimal too, some 40 bytes): let it go.
constexpr size_t MaxHeld = 96;

bool IsFinalByte(uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool IsParameterOrIntermediate(uint8_t c) { return c >= 0x20 && c <= 0x3F; }

bool IsCtermAnswer(std::string_view sequence) {
  return sequence.starts_with(CtermAnswerStart) && sequence.back() == 'c';
}

}  // namespace

void BbsKeyReader::Input(std::string_view raw, std::string& out) {
  for (char byte : raw) Byte(byte, out);
}

void BbsKeyReader::Expire(std::string& out) {
  out += held_;
  held_.clear();
}

void BbsKeyReader::Byte(char byte, std::string& out) {
  const auto c = static_cast<uint8_t>(byte);
  if (!held_.empty()) {
    if (held_.size() == 1 && byte != '[') {  // Esc alone or Alt+key: the decoder's business
      out += held_;
      held_.clear();
    } else if (held_.size() >= 2 && IsFinalByte(c)) {
      held_ += byte;
      FinishSequence(out);
      return;
    } else if (held_.size() == 1 || (IsParameterOrIntermediate(c) && held_.size() < MaxHeld)) {
      held_ += byte;
      return;
    } else {  // broken off: what came so far goes on, this byte is read afresh
      out += held_;
      held_.clear();
    }
  }
  if (afterCr_ && (byte == '\n' || byte == '\0')) {  // CR LF and CR NUL are one Enter
    afterCr_ = false;
    return;
  }
  afterCr_ = byte == '\r';
  if (byte == Esc) {
    held_ = byte;
  } else if (byte == '\b') {
    deleteIs7F_ = true;
    out += byte;
  } else if (byte == '\x7f') {
    out += deleteIs7F_ ? "\x1b[3~" : "\x7f";
  } else {
    out += byte;
  }
}

void BbsKeyReader::FinishSequence(std::string& out) {
  if (IsCtermAnswer(held_)) {
    deleteIs7F_ = true;
    held_.clear();
    return;
  }
  std::string_view translated = held_;
  for (const KeyTranslation& key : CtermKeys) {
    if (held_ == key.cterm) translated = key.xterm;
  }
  out += translated;
  held_.clear();
}
