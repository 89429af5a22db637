// A DOOR.SYS as boards write it for the tests that run the door: 52 lines,
// node 4, the alias on line 36 and the time left in seconds on line 18.
// Line 14 is a password, which must never be logged.
#pragma once

#include <string>
#include <vector>

inline std::string DoorSys(const std::string& alias, long secondsLeft, const std::string& graphics = "GR") {
  std::vector<std::string> lines = {"COM0:", "38400", "8", "4", "38400", "Y", "Y", "Y", "Y", "Real Name", "Town",
                                    "555-0100", "555-0101", "SECRETPW", "100", "5", "01/01/26",
                                    std::to_string(secondsLeft), "120", graphics, "25"};
  while (lines.size() < 35) lines.push_back("0");
  lines.push_back(alias);
  while (lines.size() < 52) lines.push_back("0");
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
