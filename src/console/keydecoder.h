// Turns the bytes a terminal sends for keys into the PC key byte protocol:
// one byte per character key (CP437), 0 and a scan code for a key without a
// character. Knows the sequences of xterm, tmux, screen, rxvt, the Linux
// console and the ANSI-BBS terminals in both cursor-key modes. Text is a
// typed character, never a key: bytes 32 to 255 only. What the terminal
// says of itself (mouse and focus reports, OSC, DCS and other strings,
// bracketed-paste markers) and sequences broken off are dropped whole.
// Pure byte work, no terminal access: the caller reads the bytes and keeps
// the escape timeout.
#pragma once

#include <string>
#include <string_view>

// How the terminal sends text: UTF-8, or the PC's own code page (a BBS
// caller's terminal), whose bytes 128 to 255 are typed as they are.
enum class KeyCharset { Utf8, Cp437 };

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyCharset charset = KeyCharset::Utf8) : charset_(charset) {}
  void SetCharset(KeyCharset charset) { charset_ = charset; }

  // Appends bytes as they arrive; a sequence may be split across calls.
  void Feed(std::string_view bytes);
  // Appends the PC bytes of every complete key held. Bytes that may still
  // grow into a longer sequence (a lone Esc, half a sequence, part of a UTF-8
  // character) stay held.
  void TakeKeys(std::string& out);
  // No further byte came within the timeout: resolves what is held. A lone
  // Esc is the Esc key; an unfinished sequence or string is dropped whole;
  // part of a UTF-8 character is a "?".
  void Expire(std::string& out);
  // True while bytes are held waiting for the rest of a sequence.
  bool HasPartial() const { return !held_.empty(); }
  // True when what is held is to be resolved after a short wait: a lone
  // Esc, which may be the Esc key itself, or what came after an Esc given up
  // as the Esc key (see TakeRestAfterEsc). Anything else held is a sequence
  // under way, whose rest may come slowly.
  bool WaitsBriefly() const { return (held_.size() == 1 && held_[0] == '\x1b') || (afterEsc_ && !held_.empty()); }
  // The Esc last given at the timeout is long past: what comes next is no
  // lagging rest of its sequence.
  void ForgetEsc() { afterEsc_ = false; }
  // Drops everything held.
  void Clear() {
    held_.clear();
    bodyDropped_ = false;
    afterEsc_ = false;
  }

 private:
  void Decode(std::string& out, bool final);
  bool TakeRestAfterEsc(std::string& out, bool final);
  void DropLongBody();
  std::string held_;
  // The last key given was a lone Esc at the timeout.
  bool afterEsc_ = false;
  // The held sequence ran so long that its body was let go: it gives no key.
  bool bodyDropped_ = false;
  KeyCharset charset_;
};
