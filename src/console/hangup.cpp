/*
 * Holds one hangup procedure: setting another replaces it, and running with none does nothing.
 */
#include "console/hangup.h"

namespace {

void (*hangupHook)() = nullptr;

}  // namespace

void SetHangupHook(void (*hook)()) { hangupHook = hook; }

void RunHangupHook() {
  if (hangupHook) hangupHook();
}
