/*
 * Maps the numbers 1-6 to the six backdrops and the six form frames through static pointer arrays
 * indexed from zero, returning null outside that range so that ShowBackdrop can skip drawing.
 */
#include "screens/screens.h"

const CrunchedScreen* BackdropScreen(int number) {
  static const CrunchedScreen* const backdrops[] = {&Backdrop1, &Backdrop2, &Backdrop3,
                                                    &Backdrop4, &Backdrop5, &Backdrop6};
  return number >= 1 && number <= 6 ? backdrops[number - 1] : nullptr;
}

const CrunchedScreen* FormScreen(int kind) {
  static const CrunchedScreen* const forms[] = {&FormAnsiScreen,     &FormVgaRipScreen,
                                                &FormCoderScreen,    &FormMusicianScreen,
                                                &FormWriterScreen,   &FormCourierScreen};
  // The order follows menu items 1-6, from the Ansi artist to the Courier.
  return kind >= 1 && kind <= 6 ? forms[kind - 1] : nullptr;
}
