// The fourteen stored screens, crunched from art/ at build time.
#pragma once

#include "screens/decode.h"

extern const CrunchedScreen IntroScreen;
extern const CrunchedScreen ExitScreen;
extern const CrunchedScreen Backdrop1;
extern const CrunchedScreen Backdrop2;
extern const CrunchedScreen Backdrop3;
extern const CrunchedScreen Backdrop4;
extern const CrunchedScreen Backdrop5;
extern const CrunchedScreen Backdrop6;
extern const CrunchedScreen FormAnsiScreen;
extern const CrunchedScreen FormVgaRipScreen;
extern const CrunchedScreen FormCoderScreen;
extern const CrunchedScreen FormMusicianScreen;
extern const CrunchedScreen FormWriterScreen;
extern const CrunchedScreen FormCourierScreen;

// Backdrops by number 1-6 and form frames by application kind 1-6; null for
// any other number.
const CrunchedScreen* BackdropScreen(int number);
const CrunchedScreen* FormScreen(int kind);
