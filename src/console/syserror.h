// The system-error bar: a failed disk operation is put to the user on row 25
// with Enter to retry and Esc to cancel; the row and cursor come back after.
#pragma once

#include <string_view>

// Shows the bar with a one-line description; true means retry.
bool AskRetryOrCancel(std::string_view description);
