// The application file of the run and the closing instructions.
#pragma once

#include <string_view>

#include "console/files.h"

// The one application file handle of the run.
extern TextFile ApplicationFile;

// Closes the open application file, if any, then creates the named one.
void OpenApplicationFile(std::string_view fileName);
void CloseApplicationFile();
// The end of a form: lines held after a cancelled disk error are tried once
// more, and the user asked; false when the file was given up.
bool FinishApplicationFile();

// The four-line closing message, the last lines of the form's file. Kinds 1-5.
void WriteClosingLines(int kind);
// The closing message on screen once the file is settled (or, when it was
// given up, why there is nothing to upload), then the Press-Enter prompt.
// Kinds 1-5.
void ShowClosingMessage(int kind, bool saved);

// Set when the files go straight to a bulletin board (door mode): the closing
// screen then also tells the caller the board has the application already.
extern bool ApplicationReachesBoard;

// Line 3 of the closing message, naming the board's dial-up numbers.
extern const std::string_view BoardPhoneV32bis;
extern const std::string_view BoardPhoneV32;
