// Stand-in screens until the art pipeline generates the real ones.
#include "screens/screens.h"

namespace {
// All fourteen screens share this one array, so each shows the same thing. Because sizeof gives
// each length, the lengths follow any change to the array.
const uint8_t blank[] = {7, 16, 'y', 'O', 'X', 24};
}

// Each of these is declared extern in screens.h, and BackdropScreen and FormScreen hand out their
// addresses.
const CrunchedScreen IntroScreen{blank, sizeof blank};
const CrunchedScreen ExitScreen{blank, sizeof blank};
const CrunchedScreen Backdrop1{blank, sizeof blank};
const CrunchedScreen Backdrop2{blank, sizeof blank};
const CrunchedScreen Backdrop3{blank, sizeof blank};
const CrunchedScreen Backdrop4{blank, sizeof blank};
const CrunchedScreen Backdrop5{blank, sizeof blank};
const CrunchedScreen Backdrop6{blank, sizeof blank};
const CrunchedScreen FormAnsiScreen{blank, sizeof blank};
const CrunchedScreen FormVgaRipScreen{blank, sizeof blank};
const CrunchedScreen FormCoderScreen{blank, sizeof blank};
const CrunchedScreen FormMusicianScreen{blank, sizeof blank};
const CrunchedScreen FormWriterScreen{blank, sizeof blank};
const CrunchedScreen FormCourierScreen{blank, sizeof blank};
