// The key decoder on arbitrary terminal byte streams, fed in arbitrary split
// reads with escape timeouts at arbitrary points. What comes out must always
// be whole PC keys (a 0 only ever before a scan code a PC keyboard sends), a
// timeout must leave nothing held, and how the reads were split must not
// change the keys, however long the sequences and strings run: the same
// stream fed in one read per timeout gives the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keydecoder.h"

namespace {

// Scan codes that follow a 0: Ctrl+2, Alt+Backspace, Shift+Tab, the Alt
// letters and digits, Alt+Enter, F1-F12 and the cursor block.
bool IsKnownScanCode(uint8_t code) {
  return code == 3 || code == 14 || code == 15 || (code >= 16 && code <= 28) ||
         (code >= 30 && code <= 41) || (code >= 43 && code <= 53) ||
         (code >= 59 && code <= 68) || (code >= 71 && code <= 73) || code == 75 || code == 77 ||
         (code >= 79 && code <= 83) || (code >= 120 && code <= 131) || code == 133 || code == 134;
}

[[noreturn]] void Fail(const char* what, const std::string& keys) {
  std::fprintf(stderr, "%s; keys so far:", what);
  for (unsigned char c : keys) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Checks the keys appended since `from`: whole keys only.
void CheckWholeKeys(const std::string& keys, size_t from) {
  for (size_t i = from; i < keys.size(); ++i) {
    if (keys[i] != '\0') continue;
    if (i + 1 == keys.size()) Fail("a 0 without its scan code", keys);
    if (!IsKnownScanCode(static_cast<uint8_t>(keys[i + 1]))) Fail("an unknown scan code", keys);
    ++i;
  }
}

// A typed character gives one byte at the most, whatever its length in
// UTF-8; an extended key is two bytes (0 and its scan code) and may come
// from a single byte (NUL is Ctrl+Space).
constexpr size_t MostKeysPerByte = 2;

struct Read {
  std::string bytes;
  bool timeoutAfter;
};

std::vector<Read> SplitReads(FuzzedDataProvider& input) {
  std::vector<Read> reads;
  while (input.remaining_bytes() > 0) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, 24);
    const bool timeout = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    reads.push_back({input.ConsumeBytesAsString(length), timeout});
  }
  return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::vector<Read> reads = SplitReads(input);

  // As the terminal delivers it: every read decoded at once.
  KeyDecoder split;
  std::string splitKeys;
  size_t fed = 0;
  // The same stream gathered into one read per timeout.
  KeyDecoder whole;
  std::string wholeKeys, gathered;

  for (const Read& read : reads) {
    fed += read.bytes.size();
    const size_t before = splitKeys.size();
    split.Feed(read.bytes);
    split.TakeKeys(splitKeys);
    gathered += read.bytes;
    if (read.timeoutAfter) {
      split.Expire(splitKeys);
      if (split.HasPartial()) Fail("bytes held after the timeout", splitKeys);
      whole.Feed(gathered);
      whole.TakeKeys(wholeKeys);
      whole.Expire(wholeKeys);
      gathered.clear();
    }
    CheckWholeKeys(splitKeys, before);
    if (splitKeys.size() > MostKeysPerByte * fed) Fail("more keys than bytes can give", splitKeys);
  }
  split.Expire(splitKeys);
  whole.Feed(gathered);
  whole.TakeKeys(wholeKeys);
  whole.Expire(wholeKeys);
  CheckWholeKeys(splitKeys, 0);
  if (split.HasPartial() || whole.HasPartial()) Fail("bytes held after the timeout", splitKeys);
  if (splitKeys != wholeKeys) {
    std::fprintf(stderr, "whole reads:");
    for (unsigned char c : wholeKeys) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
    Fail("split reads gave other keys than whole reads", splitKeys);
  }
  return 0;
}
