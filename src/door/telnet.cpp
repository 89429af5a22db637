/*
 * Turns a telnet byte stream into data and back. Input steps a state machine kept in state_ across
 * calls, so a command, subnegotiation or CR line end split by a read is finished on the next call.
 * Output doubles each 0xFF and, after OfferOptions, puts the option offer in front once.
 */
#include "door/telnet.h"

namespace {

constexpr unsigned char Iac = 255;
constexpr unsigned char SubnegotiationEnd = 240;
constexpr unsigned char SubnegotiationBegin = 250;
constexpr unsigned char Will = 251, Do = 253, Dont = 254;  // WILL, WONT, DO, DONT: each names an option
constexpr unsigned char Binary = 0, Echo = 1, SuppressGoAhead = 3;
constexpr unsigned char Cr = '\r', Lf = '\n', Nul = 0;

// Five three-byte commands: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY and DO
// SUPPRESS-GO-AHEAD.
constexpr char OfferBytes[] = {
    char(Iac), char(Will), char(Echo),    char(Iac), char(Will), char(SuppressGoAhead),
    char(Iac), char(Will), char(Binary),  char(Iac), char(Do),   char(Binary),
    char(Iac), char(Do),   char(SuppressGoAhead),
};

}  // namespace

void TelnetFilter::Input(std::string_view raw, std::string& out) {
  for (unsigned char c : raw) {
    switch (state_) {
      // Only the byte right after a CR is checked: LF or NUL is dropped, and any other byte falls
      // through to be handled as data, so CR 'x' yields CR 'x'.
      case State::AfterCr:
        state_ = State::Data;
        // A telnet line end is CR LF or CR NUL: the CR stands for both.
        if (c == Lf || c == Nul) break;
        [[fallthrough]];
      case State::Data:
        if (c == Iac) {
          state_ = State::Command;
        } else {
          out += static_cast<char>(c);
          if (c == Cr) state_ = State::AfterCr;
        }
        break;
      case State::Command:
        if (c == Iac) {
          out += static_cast<char>(Iac);  // IAC IAC is a data byte of 255
          state_ = State::Data;
        } else if (c >= Will && c <= Dont) {
          state_ = State::Option;
        } else if (c == SubnegotiationBegin) {
          state_ = State::Subnegotiation;
        } else {
          state_ = State::Data;  // a two-byte command: NOP, AYT, GA and the like
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Subnegotiation:
        if (c == Iac) state_ = State::SubnegotiationCommand;
        break;
      // Only IAC SE ends a subnegotiation; IAC followed by any other byte goes back to skipping.
      case State::SubnegotiationCommand:
        state_ = c == SubnegotiationEnd ? State::Data : State::Subnegotiation;
        break;
    }
  }
}

std::string TelnetFilter::EscapeOutput(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  for (char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == Iac) out += c;
  }
  return out;
}

std::string_view TelnetFilter::Offer() { return {OfferBytes, sizeof OfferBytes}; }

std::string TelnetFilter::Output(std::string_view bytes) {
  std::string out;
  if (offerPending_) {
    // The offer goes out unescaped, since its 0xFF bytes are commands.
    out = Offer();
    offerPending_ = false;
  }
  return out + EscapeOutput(bytes);
}
