// The telnet layer of a socket connection: at the start the options a
// board offers, commands the caller's client sends dropped from the input,
// and data bytes equal to IAC escaped on the way out. Pure byte work; the
// caller does the reading and writing.
#pragma once

#include <string>
#include <string_view>

class TelnetFilter {
 public:
  // Appends the data bytes of `raw` to `out`. Commands and line ends may be
  // split across calls: what is held of them waits for the next call.
  // Nothing is ever answered, so no exchange of options can go round.
  void Input(std::string_view raw, std::string& out);
  // The bytes with every 0xFF doubled, as telnet sends a data byte of 0xFF.
  static std::string EscapeOutput(std::string_view bytes);

  // What a board offers a telnet client at the start: the server echoes
  // and suppresses go-ahead (so a client sends each key as it is typed and
  // echoes none itself), binary both ways.
  static std::string_view Offer();
  // Puts the offer in front of the next output, once.
  void OfferOptions() { offerPending_ = true; }
  // The bytes that carry `bytes` as data: the offer if one is pending,
  // then `bytes` escaped.
  std::string Output(std::string_view bytes);

 private:
  enum class State { Data, Command, Option, Subnegotiation, SubnegotiationCommand, AfterCr };
  State state_ = State::Data;
  bool offerPending_ = false;
};
