/*
 * Shows one warning bar at a time: the covered row is saved only on the first show, so later
 * redraws keep that save for RemoveWarningBar to restore.
 */
#include "board/warningbar.h"

#include <span>

#include "console/syserror.h"

namespace {

bool barShown = false;
BottomRowSave covered;

}  // namespace

void ShowWarningBar(std::string_view text, bool anyKey) {
  if (!barShown) SaveBottomRow(covered);
  barShown = true;
  DrawBottomBar(text, anyKey ? std::span<const BarPiece>(AnyKeyContinue) : std::span<const BarPiece>());
}

void RemoveWarningBar() {
  if (!barShown) return;
  barShown = false;
  RestoreBottomRow(covered);
}

bool WarningBarShown() { return barShown; }
