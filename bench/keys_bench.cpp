// The key decoder on a 100,000-byte paste, fed in 256-byte reads as the
// terminal backend reads it: plain ASCII, letters the code page holds, and
// text in other scripts, which goes through the transliteration.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/keydecoder.h"

namespace {

constexpr size_t PasteBytes = 100000;
constexpr size_t ReadBytes = 256;

// The sample repeated up to the paste's size, cut at a whole character.
std::string Paste(std::string_view sample) {
  std::string paste;
  while (paste.size() + sample.size() <= PasteBytes) paste += sample;
  return paste;
}

void DecodePaste(benchmark::State& state, std::string_view sample) {
  const std::string paste = Paste(sample);
  std::string keys;
  for (auto _ : state) {
    KeyDecoder decoder;
    keys.clear();
    for (size_t at = 0; at < paste.size(); at += ReadBytes) {
      decoder.Feed(std::string_view(paste).substr(at, ReadBytes));
      decoder.TakeKeys(keys);
    }
    decoder.Expire(keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * paste.size()));
}

void BM_PasteAscii(benchmark::State& state) { DecodePaste(state, "The quick brown fox, 1994.\r"); }
BENCHMARK(BM_PasteAscii)->Unit(benchmark::kMillisecond);

void BM_PasteCodePageLetters(benchmark::State& state) {
  DecodePaste(state, "Caf\xc3\xa9 M\xc3\xbcller \xc3\x85ngstr\xc3\xb6m \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r");
}
BENCHMARK(BM_PasteCodePageLetters)->Unit(benchmark::kMillisecond);

void BM_PasteOtherScripts(benchmark::State& state) {
  DecodePaste(state,
              "Kay \xc3\x98" "deg\xc3\xa5rd \xc5\x81\xc3\xb3" "d\xc5\xba \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6 "
              "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 \xe2\x99\xaa \xf0\x9f\x98\x80\r");
}
BENCHMARK(BM_PasteOtherScripts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
