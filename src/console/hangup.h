// The procedure that keeps the application file when the program is ended
// from outside: by a signal, the terminal or connection going away, or the
// console window being closed.
#pragma once

// Registers a procedure run when a signal ends the program (SIGHUP, SIGTERM
// and every other signal whose default action would end it), the terminal
// goes away or the caller's connection is lost, before the terminal or the
// connection is given back. It runs in normal context, inside the wait for
// a key or a delay that let the signal in (possibly the disk-error bar's),
// and must finish without waiting for keys.
void SetHangupHook(void (*hook)());

// Runs the registered hangup procedure, if any.
void RunHangupHook();
