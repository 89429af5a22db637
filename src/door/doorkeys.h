// The keys of bulletin-board terminals, brought to the sequences KeyDecoder
// reads. Two families meet here: the CTerm one (Backspace 0x08, Delete 0x7F,
// End ESC[K, Insert ESC[@, PgUp ESC[V, PgDn ESC[U) and the xterm one that
// PuTTY and most others use (Backspace 0x7F, Delete ESC[3~). Which one 0x7F
// belongs to is learnt from the connection: a terminal that answers the
// device-attributes query as CTerm, or that sends 0x08 for a key, uses 0x08
// for Backspace, so its 0x7F is Delete; until then 0x7F is Backspace.
// Enter as CR, CR LF or CR NUL is one CR. Other bytes go on as they are:
// KeyDecoder reads them as code page 437 or UTF-8, as the connection is set.
// Pure byte work: the caller reads, times out and feeds the decoder.
#pragma once

#include <string>
#include <string_view>

class BbsKeyReader {
 public:
  // Appends to `out` the bytes for KeyDecoder::Feed. An escape sequence cut
  // off at the end of `raw` is held for the next call.
  void Input(std::string_view raw, std::string& out);
  // No further byte came in time: what is held goes on as it stands.
  void Expire(std::string& out);
  bool HasPartial() const { return !held_.empty(); }
  void Clear() { held_.clear(); }

  // True once 0x7F is read as Delete.
  bool DeleteIs7F() const { return deleteIs7F_; }

 private:
  void Byte(char byte, std::string& out);
  void FinishSequence(std::string& out);

  bool deleteIs7F_ = false;
  bool afterCr_ = false;
  std::string held_;  // an escape sequence not yet complete
};

// The query whose answer tells a CTerm terminal apart (primary device
// attributes); other terminals' answers are dropped like any unknown report.
inline constexpr std::string_view DeviceAttributesQuery = "\x1b[c";
