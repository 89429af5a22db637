#include "door/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// Text and byte values run together: Bytes("a", 255, "b").
template <typename... Parts>
std::string Bytes(Parts... parts) {
  std::string bytes;
  auto add = [&](auto part) {
    if constexpr (std::is_integral_v<decltype(part)>) {
      bytes += static_cast<char>(part);
    } else {
      bytes += part;
    }
  };
  (add(parts), ...);
  return bytes;
}

constexpr int Iac = 255, Will = 251, Wont = 252, Do = 253, Dont = 254, Sb = 250, Se = 240, Nop = 241,
              Ayt = 246;

// Feeds `raw` whole, byte by byte, and split at every single point: the
// data must come out the same each way.
void ExpectFiltered(const std::string& raw, const std::string& expected) {
  SCOPED_TRACE(testing::PrintToString(raw));
  {
    TelnetFilter filter;
    std::string out;
    filter.Input(raw, out);
    EXPECT_EQ(out, expected);
  }
  {
    TelnetFilter filter;
    std::string out;
    for (char c : raw) filter.Input(std::string_view(&c, 1), out);
    EXPECT_EQ(out, expected);
  }
  for (size_t split = 1; split < raw.size(); ++split) {
    TelnetFilter filter;
    std::string out;
    filter.Input(std::string_view(raw).substr(0, split), out);
    filter.Input(std::string_view(raw).substr(split), out);
    EXPECT_EQ(out, expected) << "split at " << split;
  }
}

}  // namespace

TEST(Telnet, InputTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {Bytes(Iac, Iac), Bytes(255)},
      {Bytes("a", Iac, Iac, Iac, Iac, "b"), Bytes("a", 255, 255, "b")},
      {Bytes("x", Iac, Nop, "y", Iac, Ayt), "xy"},
      {Bytes(Iac, Will, 1, Iac, Wont, 3, Iac, Do, 24, Iac, Dont, 31, "ok"), "ok"},
      // The option byte is taken as the option even when it is IAC or CR.
      {Bytes(Iac, Do, Iac, "k", Iac, Will, '\r', "m"), "km"},
      // Window size and terminal type replies, with an escaped IAC inside.
      {Bytes("<", Iac, Sb, 31, 0, 80, 0, 25, Iac, Se, ">"), "<>"},
      {Bytes(Iac, Sb, 24, 0, "ANSI", Iac, Iac, 7, Iac, Se, "z"), "z"},
      {Bytes(Iac, Sb, 24, Se, "eaten", Iac, Se, "z"), "z"},
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n", "\r\r"},
      {"\r\n\r\n", "\r\r"},
      {"\n", "\n"},
      {std::string("\0", 1), std::string("\0", 1)},
      {Bytes("\r", Iac, Nop, "\n"), "\r\n"},
      {std::string("\r\0\0", 3), std::string("\r\0", 2)},
      {"\x1b[A\x7f\x08", "\x1b[A\x7f\x08"},
  };
  for (const auto& [raw, expected] : cases) ExpectFiltered(raw, expected);
}

TEST(Telnet, SubnegotiationLeftOpenSwallowsOnlyUntilItsEnd) {
  TelnetFilter filter;
  std::string out;
  filter.Input(Bytes(Iac, Sb, 24, std::string(10000, 'x')), out);
  EXPECT_EQ(out, "");
  filter.Input(Bytes(Iac, Se, "after"), out);
  EXPECT_EQ(out, "after");
}

TEST(Telnet, OutputDoublesIac) {
  EXPECT_EQ(TelnetFilter::EscapeOutput("abc"), "abc");
  EXPECT_EQ(TelnetFilter::EscapeOutput(Bytes(255)), Bytes(255, 255));
  EXPECT_EQ(TelnetFilter::EscapeOutput(Bytes("a", 255, 254, 255, "\r\n")), Bytes("a", 255, 255, 254, 255, 255, "\r\n"));
  EXPECT_EQ(TelnetFilter::EscapeOutput(""), "");
  // What goes out escaped comes back as it was.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r') all += static_cast<char>(b);
  }
  TelnetFilter filter;
  std::string back;
  filter.Input(TelnetFilter::EscapeOutput(all), back);
  EXPECT_EQ(back, all);
}

// The offer goes out once, unescaped, ahead of the next output; data after
// it is escaped as ever.
TEST(Telnet, OfferGoesOutOnceAheadOfTheData) {
  const std::string offer = Bytes(Iac, Will, 1, Iac, Will, 3, Iac, Will, 0, Iac, Do, 0, Iac, Do, 3);
  EXPECT_EQ(TelnetFilter::Offer(), offer);
  TelnetFilter filter;
  EXPECT_EQ(filter.Output("a"), "a");
  filter.OfferOptions();
  EXPECT_EQ(filter.Output(Bytes("b", 255)), offer + Bytes("b", 255, 255));
  EXPECT_EQ(filter.Output("c"), "c");
}
