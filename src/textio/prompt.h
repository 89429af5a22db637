// The Press-Enter prompt on row 24: shown, waited on, wiped right to left.
#pragma once

#include <string_view>

// "Press [ENTER]" with its colour codes (23 bytes).
extern const std::string_view PressEnterText;

void PressEnterPrompt();
