// The fourteen stored screens by name, for tools, tests and benchmarks that
// go through all of them.
#pragma once

#include <string_view>

#include "screens/screens.h"

struct NamedScreen {
  std::string_view name;
  const CrunchedScreen* screen;
  bool isFormFrame;
};

inline const NamedScreen AllStoredScreens[] = {
    {"IntroScreen", &IntroScreen, false},
    {"ExitScreen", &ExitScreen, false},
    {"Backdrop1", &Backdrop1, false},
    {"Backdrop2", &Backdrop2, false},
    {"Backdrop3", &Backdrop3, false},
    {"Backdrop4", &Backdrop4, false},
    {"Backdrop5", &Backdrop5, false},
    {"Backdrop6", &Backdrop6, false},
    {"FormAnsiScreen", &FormAnsiScreen, true},
    {"FormVgaRipScreen", &FormVgaRipScreen, true},
    {"FormCoderScreen", &FormCoderScreen, true},
    {"FormMusicianScreen", &FormMusicianScreen, true},
    {"FormWriterScreen", &FormWriterScreen, true},
    {"FormCourierScreen", &FormCourierScreen, true},
};
