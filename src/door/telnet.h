// The telnet layer of a socket connection: commands the caller's client
// sends are dropped from the input, and data bytes equal to IAC are escaped
// on the way out. Pure byte work; the caller does the reading and writing.
#pragma once

#include <string>
#include <string_view>

class TelnetFilter {
 public:
  // Appends the data bytes of `raw` to `out`. Commands and line ends may be
  // split across calls: what is held of them waits for the next call.
  void Input(std::string_view raw, std::string& out);
  // The bytes with every 0xFF doubled, as telnet sends a data byte of 0xFF.
  static std::string EscapeOutput(std::string_view bytes);

 private:
  enum class State { Data, Command, Option, Subnegotiation, SubnegotiationCommand, AfterCr };
  State state_ = State::Data;
};
