#include "console/keydecoder.h"

#include <cstdint>
#include <optional>

#include "console/cp437.h"

namespace {

constexpr char Esc = '\x1b';

// PC scan codes of the keys without a character.
enum ScanCode : uint8_t {
  ScanShiftTab = 15,
  ScanF1 = 59, ScanF2, ScanF3, ScanF4, ScanF5, ScanF6, ScanF7, ScanF8, ScanF9, ScanF10,
  ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanLeft = 75, ScanRight = 77,
  ScanEnd = 79, ScanDown = 80, ScanPgDn = 81, ScanIns = 82, ScanDel = 83,
  ScanF11 = 133, ScanF12 = 134,
};

// What a key gives: a plain byte, or 0 and a scan code.
struct PcKey {
  uint8_t scan;  // 0: the key is the plain byte
  char plain;
};
constexpr PcKey Extended(uint8_t scan) { return {scan, 0}; }
constexpr PcKey Plain(char c) { return {0, c}; }

void Emit(PcKey key, std::string& out) {
  if (key.scan == 0) {
    out += key.plain;
  } else {
    out += '\0';
    out += static_cast<char>(key.scan);
  }
}

// A key identified by one byte: a byte on its own, the final byte of a
// sequence, or the byte after ESC.
struct ByteKey {
  char byte;
  PcKey key;
};

// Single bytes that are not their own PC key.
constexpr ByteKey ByteKeys[] = {
    {'\0', Extended(3)},   // Ctrl+Space / Ctrl+@: the PC's Ctrl+2
    {'\x7f', Plain('\b')},  // Backspace sent as DEL
};

struct NumberedKey {
  int number;
  uint8_t scan;
};

// CSI number ~ (xterm, tmux, screen, Linux console, rxvt, PuTTY). rxvt ends
// the same numbers with $, ^ or @ for Shift, Ctrl or both, which map to the
// plain key.
constexpr NumberedKey NumberedKeys[] = {
    {1, ScanHome}, {2, ScanIns},   {3, ScanDel},   {4, ScanEnd},   {5, ScanPgUp},
    {6, ScanPgDn}, {7, ScanHome},  {8, ScanEnd},   {11, ScanF1},   {12, ScanF2},
    {13, ScanF3},  {14, ScanF4},   {15, ScanF5},   {17, ScanF6},   {18, ScanF7},
    {19, ScanF8},  {20, ScanF9},   {21, ScanF10},  {23, ScanF11},  {24, ScanF12},
};

// CSI [parameters] final: normal cursor-key mode. Modifier parameters
// (CSI 1;5A for Ctrl+Up) are ignored.
constexpr ByteKey CsiFinalKeys[] = {
    {'A', Extended(ScanUp)},   {'B', Extended(ScanDown)}, {'C', Extended(ScanRight)},
    {'D', Extended(ScanLeft)}, {'H', Extended(ScanHome)}, {'F', Extended(ScanEnd)},
    {'P', Extended(ScanF1)},   {'Q', Extended(ScanF2)},   {'R', Extended(ScanF3)},
    {'S', Extended(ScanF4)},   {'Z', Extended(ScanShiftTab)},
    // rxvt Shift+cursor keys
    {'a', Extended(ScanUp)},   {'b', Extended(ScanDown)}, {'c', Extended(ScanRight)},
    {'d', Extended(ScanLeft)},
    // ANSI-BBS terminals
    {'K', Extended(ScanEnd)},  {'@', Extended(ScanIns)},  {'V', Extended(ScanPgUp)},
    {'U', Extended(ScanPgDn)},
};

// ESC O final: application cursor-key mode, F1-F4 and the application keypad.
constexpr ByteKey Ss3Keys[] = {
    {'A', Extended(ScanUp)},   {'B', Extended(ScanDown)}, {'C', Extended(ScanRight)},
    {'D', Extended(ScanLeft)}, {'H', Extended(ScanHome)}, {'F', Extended(ScanEnd)},
    {'P', Extended(ScanF1)},   {'Q', Extended(ScanF2)},   {'R', Extended(ScanF3)},
    {'S', Extended(ScanF4)},
    // rxvt Ctrl+cursor keys
    {'a', Extended(ScanUp)},   {'b', Extended(ScanDown)}, {'c', Extended(ScanRight)},
    {'d', Extended(ScanLeft)},
    // keypad in application mode
    {'M', Plain('\r')}, {'X', Plain('=')}, {'j', Plain('*')}, {'k', Plain('+')},
    {'l', Plain(',')},  {'m', Plain('-')}, {'n', Plain('.')}, {'o', Plain('/')},
    {'p', Plain('0')},  {'q', Plain('1')}, {'r', Plain('2')}, {'s', Plain('3')},
    {'t', Plain('4')},  {'u', Plain('5')}, {'v', Plain('6')}, {'w', Plain('7')},
    {'x', Plain('8')},  {'y', Plain('9')},
};

// Linux console ESC [ [ letter: F1-F5.
constexpr ByteKey LinuxFunctionKeys[] = {
    {'A', Extended(ScanF1)}, {'B', Extended(ScanF2)}, {'C', Extended(ScanF3)},
    {'D', Extended(ScanF4)}, {'E', Extended(ScanF5)},
};

// ESC and one byte: Alt (or Meta sending Esc) with that key, given the PC's
// Alt scan code. Letters are looked up in lower case.
constexpr ByteKey AltKeys[] = {
    {'q', Extended(16)},  {'w', Extended(17)},  {'e', Extended(18)},  {'r', Extended(19)},
    {'t', Extended(20)},  {'y', Extended(21)},  {'u', Extended(22)},  {'i', Extended(23)},
    {'o', Extended(24)},  {'p', Extended(25)},  {'[', Extended(26)},  {']', Extended(27)},
    {'a', Extended(30)},  {'s', Extended(31)},  {'d', Extended(32)},  {'f', Extended(33)},
    {'g', Extended(34)},  {'h', Extended(35)},  {'j', Extended(36)},  {'k', Extended(37)},
    {'l', Extended(38)},  {';', Extended(39)},  {'\'', Extended(40)}, {'`', Extended(41)},
    {'\\', Extended(43)}, {'z', Extended(44)},  {'x', Extended(45)},  {'c', Extended(46)},
    {'v', Extended(47)},  {'b', Extended(48)},  {'n', Extended(49)},  {'m', Extended(50)},
    {',', Extended(51)},  {'.', Extended(52)},  {'/', Extended(53)},  {'1', Extended(120)},
    {'2', Extended(121)}, {'3', Extended(122)}, {'4', Extended(123)}, {'5', Extended(124)},
    {'6', Extended(125)}, {'7', Extended(126)}, {'8', Extended(127)}, {'9', Extended(128)},
    {'0', Extended(129)}, {'-', Extended(130)}, {'=', Extended(131)}, {'\r', Extended(28)},
    {'\x7f', Extended(14)}, {'\b', Extended(14)},
    {'\t', Extended(ScanShiftTab)},  // the Linux console sends Shift+Tab as ESC Tab
};

template <size_t N>
std::optional<PcKey> Find(const ByteKey (&table)[N], char byte) {
  for (const auto& entry : table) {
    if (entry.byte == byte) return entry.key;
  }
  return std::nullopt;
}

std::optional<uint8_t> FindNumbered(int number) {
  for (const auto& entry : NumberedKeys) {
    if (entry.number == number) return entry.scan;
  }
  return std::nullopt;
}

std::optional<PcKey> FindAlt(char typed) {
  if (typed >= 'A' && typed <= 'Z') typed = static_cast<char>(typed - 'A' + 'a');
  return Find(AltKeys, typed);
}

// Result of decoding at the front of the held bytes: how many bytes the key
// took, or NeedMore when the bytes so far are a prefix of a longer key.
constexpr size_t NeedMore = 0;
// A control sequence longer than this is no key a keyboard sends.
constexpr size_t MaxKeySequence = 32;
// A sequence held this long without its end keeps only the few bytes that
// decide its end (see DropLongBody): replies may be long, memory is not.
constexpr size_t MaxHeld = 4096;
// ESC [ M and three raw bytes: button, column and row.
constexpr size_t X10MouseLength = 6;

constexpr char Bell = '\x07';
constexpr char Cancel = '\x18';
constexpr char Substitute = '\x1a';
constexpr char Unknown = '?';

bool IsParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }
bool IsPrivateMarker(char c) { return c >= 0x3C && c <= 0x3F; }
bool IsControlByte(char c) { return static_cast<uint8_t>(c) < 0x20; }
// rxvt ends Shift+Home and friends with '$', which is an intermediate byte
// in the standard; as a key it counts as final.
bool IsRxvtShiftFinal(char c) { return c == '$'; }
// Finals that follow a key number: ~ everywhere, $ ^ @ for rxvt's
// Shift, Ctrl and both.
bool IsNumberedFinal(char c) { return c == '~' || c == '$' || c == '^' || c == '@'; }
// ESC ] OSC, ESC P DCS, ESC _ APC, ESC ^ PM, ESC X SOS: a string up to ST.
bool IsStringIntroducer(char c) { return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X'; }

int LeadingNumber(std::string_view parameters) {
  int number = -1;
  for (char c : parameters) {
    if (c < '0' || c > '9') break;
    number = (number < 0 ? 0 : number * 10) + (c - '0');
    if (number > 9999) break;
  }
  return number;
}

// A key named by its final letter has no parameters, or 1 and a modifier
// (CSI 1;5C for Ctrl+Right). Anything else ending in such a letter is a
// report: CSI 24;80R gives the cursor's place, not F3.
bool IsKeyModifierForm(std::string_view parameters) {
  return parameters.empty() || LeadingNumber(parameters) == 1;
}

// ESC [ ... : a control sequence. Known keys are emitted, unknown ones
// (reports, paste markers) swallowed whole; a sequence broken by a byte that
// cannot belong to it is dropped up to that byte, which is then read on its
// own.
size_t DecodeCsi(std::string_view in, std::string& out) {
  if (in.size() < 3) return NeedMore;
  if (in[2] == '[') {
    if (in.size() < 4) return NeedMore;
    if (auto key = Find(LinuxFunctionKeys, in[3])) Emit(*key, out);
    return 4;
  }
  if (in[2] == 'M') return in.size() < X10MouseLength ? NeedMore : X10MouseLength;
  const bool isPrivate = IsPrivateMarker(in[2]);
  size_t i = 2;
  while (i < in.size() && IsParameterByte(in[i])) ++i;
  const std::string_view parameters = in.substr(2, i - 2);
  const bool rxvtShift = i < in.size() && !isPrivate && IsRxvtShiftFinal(in[i]);
  if (!rxvtShift) {
    while (i < in.size() && IsIntermediateByte(in[i])) ++i;
  }
  if (i == in.size()) return NeedMore;
  const char final = in[i];
  if (!rxvtShift && !IsFinalByte(final)) return i;
  const size_t length = i + 1;
  const bool hasIntermediates = i > 2 + parameters.size();
  if (isPrivate || hasIntermediates || length > MaxKeySequence) return length;

  if (!parameters.empty() && IsNumberedFinal(final)) {
    if (auto scan = FindNumbered(LeadingNumber(parameters))) Emit(Extended(*scan), out);
  } else if (auto key = Find(CsiFinalKeys, final); key && IsKeyModifierForm(parameters)) {
    Emit(*key, out);
  }
  return length;
}

// ESC O [modifier digits] final.
size_t DecodeSs3(std::string_view in, std::string& out) {
  size_t i = 2;
  while (i < in.size() && IsParameterByte(in[i])) ++i;
  if (i == in.size()) return NeedMore;
  if (!IsFinalByte(in[i])) return i;
  if (i + 1 > MaxKeySequence) return i + 1;
  if (auto key = Find(Ss3Keys, in[i])) Emit(*key, out);
  return i + 1;
}

// ESC ] / P / _ / ^ / X, then anything up to BEL or ESC \ (CAN and SUB
// cancel it): all of it dropped. A string never holds other control bytes,
// so one ends it as an interruption and is read as a key of its own, as is
// an ESC that does not begin ESC \.
size_t DecodeString(std::string_view in) {
  for (size_t i = 2; i < in.size(); ++i) {
    const char c = in[i];
    if (c == Bell || c == Cancel || c == Substitute) return i + 1;
    if (c == Esc) {
      if (i + 1 == in.size()) return NeedMore;
      return in[i + 1] == '\\' ? i + 2 : i;
    }
    if (IsControlByte(c)) return i;
  }
  return NeedMore;
}

size_t DecodeEscape(std::string_view in, bool final, std::string& out) {
  if (in.size() == 1) {
    if (!final) return NeedMore;
    out += Esc;
    return 1;
  }
  const char next = in[1];
  size_t taken;
  if (next == '[') {
    taken = DecodeCsi(in, out);
  } else if (next == 'O') {
    taken = DecodeSs3(in, out);
  } else if (IsStringIntroducer(next)) {
    taken = DecodeString(in);
  } else if (auto key = FindAlt(next)) {
    Emit(*key, out);
    return 2;
  } else {
    out += Esc;  // Esc, then the next byte as a key of its own
    return 1;
  }
  if (taken == NeedMore && final) return in.size();  // broken off: dropped whole
  return taken;
}

// One UTF-8 character, typed as its code page text (TypedCp437). Bytes that
// are not UTF-8 are typed as a "?" for each broken piece, so that nothing
// typed vanishes unseen.
size_t DecodeUtf8(std::string_view in, bool final, std::string& out) {
  const auto lead = static_cast<uint8_t>(in[0]);
  size_t length;
  char32_t character;
  uint8_t secondLow = 0x80, secondHigh = 0xBF;  // excludes overlong forms and surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    out += Unknown;
    return 1;
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= in.size()) {
      if (!final) return NeedMore;
      out += Unknown;
      return in.size();
    }
    const auto b = static_cast<uint8_t>(in[k]);
    const uint8_t low = k == 1 ? secondLow : 0x80;
    const uint8_t high = k == 1 ? secondHigh : 0xBF;
    if (b < low || b > high) {
      out += Unknown;
      return k;
    }
    character = (character << 6) | (b & 0x3F);
  }
  out += TypedCp437(character);
  return length;
}

size_t DecodeOne(std::string_view in, bool final, KeyCharset charset, std::string& out) {
  const char first = in[0];
  if (first == Esc) return DecodeEscape(in, final, out);
  if (static_cast<uint8_t>(first) >= 0x80) {
    if (charset == KeyCharset::Utf8) return DecodeUtf8(in, final, out);
    out += first;
    return 1;
  }
  if (auto key = Find(ByteKeys, first)) {
    Emit(*key, out);
  } else {
    out += first;
  }
  return 1;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) { held_.append(bytes); }

void KeyDecoder::TakeKeys(std::string& out) { Decode(out, false); }

void KeyDecoder::Expire(std::string& out) { Decode(out, true); }

void KeyDecoder::Decode(std::string& out, bool final) {
  if (held_.empty()) return;
  if (afterEsc_ && TakeRestAfterEsc(out, final)) return;
  size_t position = 0;
  std::string dropped;
  bool endsInLoneEsc = false;
  while (position < held_.size()) {
    std::string& keys = bodyDropped_ ? dropped : out;
    const size_t taken = DecodeOne(std::string_view(held_).substr(position), final, charset_, keys);
    if (taken == NeedMore) break;
    bodyDropped_ = false;
    endsInLoneEsc = held_[position] == Esc && position + 1 == held_.size();
    position += taken;
  }
  afterEsc_ = endsInLoneEsc;
  held_.erase(0, position);
  DropLongBody();
}

// Over a slow link the rest of a key's sequence may lag behind its Esc by
// more than the short wait, which has then given the Esc key. If the rest
// ([D for Left) comes whole after all, it is still that key (or a report,
// dropped), not typed text. A person types "[" and the next key much further
// apart, so the rest has only the short wait, and anything else is typed as
// it is; the caller forgets the Esc (ForgetEsc) once it is long past. True
// while held waiting for more of the rest.
bool KeyDecoder::TakeRestAfterEsc(std::string& out, bool final) {
  afterEsc_ = false;
  if (held_[0] != '[' && held_[0] != 'O') return false;
  const auto decodeRest = [](std::string_view sequence, std::string& keys) {
    return sequence[1] == '[' ? DecodeCsi(sequence, keys) : DecodeSs3(sequence, keys);
  };
  const std::string sequence = Esc + held_;
  std::string key;
  const size_t taken = decodeRest(sequence, key);
  if (taken == NeedMore) {
    afterEsc_ = !final;
    return !final;
  }
  std::string unused;
  const bool broken = decodeRest(std::string_view(sequence).substr(0, taken), unused) == NeedMore;
  if (broken) return false;
  out += key;
  held_.erase(0, taken - 1);
  return false;
}

// Only an escape sequence is held this long, and it is no key: what ends it
// depends only on its introducer, its first byte (a private marker) and its
// last (a parameter or an intermediate byte, a string's ESC that may begin
// ESC \), so the rest goes.
void KeyDecoder::DropLongBody() {
  if (held_.size() <= MaxHeld) return;
  held_ = held_.substr(0, 3) + held_.back();
  bodyDropped_ = true;
}
