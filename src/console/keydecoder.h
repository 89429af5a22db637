// Turns the bytes a terminal sends for keys into the PC key byte protocol:
// one byte per character key (CP437), 0 and a scan code for a key without a
// character. Knows the sequences of xterm, tmux, screen, rxvt and the Linux
// console in both cursor-key modes. Pure byte work, no terminal access: the
// caller reads the bytes and keeps the escape timeout.
#pragma once

#include <string>
#include <string_view>

class KeyDecoder {
 public:
  // Appends bytes as they arrive; a sequence may be split across calls.
  void Feed(std::string_view bytes);
  // Appends the PC bytes of every complete key held. Bytes that may still
  // grow into a longer sequence (a lone Esc, half a sequence, part of a UTF-8
  // character) stay held.
  void TakeKeys(std::string& out);
  // No further byte came within the escape timeout: resolves what is held.
  // A lone Esc is the Esc key (27), Esc and one letter is Alt+letter, an
  // unfinished sequence or character is dropped.
  void Expire(std::string& out);
  // True while bytes are held waiting for the rest of a sequence.
  bool HasPartial() const { return !held_.empty(); }
  // Drops everything held.
  void Clear() { held_.clear(); }

 private:
  void Decode(std::string& out, bool final);
  std::string held_;
};
