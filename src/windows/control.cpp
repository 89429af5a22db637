#include "windows/control.h"

#include <atomic>

namespace {

// Windows ends a program whose handler has not returned after about five
// seconds of a close, and gives more at a shutdown; the program needs far
// less to write its kept lines.
constexpr DWORD EndingWaitMs = 10000;

HANDLE wakeEvent = nullptr;
std::atomic<int> breaks{0};
std::atomic<bool> ending{false};

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      ++breaks;
      SetEvent(wakeEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ending = true;
      SetEvent(wakeEvent);
      // The program ends itself from its wait; returning would let Windows
      // end it before the lines are written.
      Sleep(EndingWaitMs);
      return TRUE;
    default:
      return FALSE;
  }
}

void InstallControlHandler() {
  if (wakeEvent == nullptr) wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  breaks = 0;
  ending = false;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void RemoveControlHandler() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

HANDLE ControlWakeEvent() { return wakeEvent; }

int TakeControlBreaks() { return breaks.exchange(0); }

bool EndingRequested() { return ending; }
