// The session's warning bar on row 25: what the clock has to tell the caller
// (a count down to the idle end, minutes left). Like the disk-error bar it
// covers row 25 and hides the cursor, and puts both back when removed.
#pragma once

#include <string_view>

// Shows the text on the bar, saving row 25 and the cursor shape first if no
// bar is up; with anyKey the bar says that any key keeps the session going.
void ShowWarningBar(std::string_view text, bool anyKey);
// Puts row 25 and the cursor back; does nothing when no bar is up.
void RemoveWarningBar();
bool WarningBarShown();
