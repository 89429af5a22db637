/*
 * Shows the coded Press Enter prompt at column 1 of row 24, waits for key 13, then wipes it by
 * stepping a "<" back over each visible character.
 */
#include "textio/prompt.h"

#include "console/console.h"
#include "textio/coded.h"

using namespace std::string_view_literals;

const std::string_view PressEnterText = "\x03\x08\x03\x04Press \x03\x00[\x03\x01"
                                        "ENTER\x03\x00]"sv;

namespace {

constexpr std::string_view StepBackArrow = "\b<";
constexpr std::string_view EraseBack = "\b \b";
constexpr unsigned WipeStepMillis = 5;

void WaitForEnter() {
  while (GetKey() != 13) {
  }
}

// A "<" runs right to left over the prompt, blanking one column a step.
void WipePrompt(size_t visibleLength) {
  for (size_t step = 0; step < visibleLength; ++step) {
    WriteCoded(StepBackArrow);
    Delay(WipeStepMillis);
    WriteCoded(EraseBack);
  }
}

}  // namespace

void PressEnterPrompt() {
  GotoXY(1, 24);
  WriteCoded(PressEnterText);
  WaitForEnter();
  // StripCodes drops every code pair, so the wipe covers only the 13 characters that show, not all
  // 23 bytes.
  WipePrompt(StripCodes(PressEnterText).size());
}
