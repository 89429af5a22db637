// The telnet input filter on arbitrary streams cut into arbitrary reads: how
// the stream was cut must not change the data, the data is never longer than
// the stream, and whatever goes out through EscapeOutput comes back in
// unchanged (CR aside, which the filter folds with the byte after it).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/telnet.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TelnetFilter split;
  std::string splitOut, stream;
  while (input.remaining_bytes() > 0) {
    const size_t length = input.ConsumeIntegralInRange<size_t>(0, 16);
    const std::string read = input.ConsumeBytesAsString(length);
    stream += read;
    split.Input(read, splitOut);
  }
  TelnetFilter whole;
  std::string wholeOut;
  whole.Input(stream, wholeOut);
  if (splitOut != wholeOut) Fail("split reads gave other data than one read");
  if (wholeOut.size() > stream.size()) Fail("more data than stream");

  std::string plain;
  for (char c : stream) {
    if (c != '\r') plain += c;
  }
  TelnetFilter echo;
  std::string back;
  echo.Input(TelnetFilter::EscapeOutput(plain), back);
  if (back != plain) Fail("escaped output did not come back as it was");
  return 0;
}
