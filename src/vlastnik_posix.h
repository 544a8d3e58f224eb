#pragma once

// The owner of the terminal (terminal_posix.cpp) as the one wait of the main line
// (cakanie_posix.cpp) sees it: where the run stands, what the input is, and the owner's one way to
// act on what happens. Both are on the main line; nothing here is for a signal handler.

#include "popredie_posix.h"
#include "stav_terminalu.h"

stav terajsi_stav();
terminal_vstupu druh_vstupu();

// Moves the run on by the table, and carries out what it says, in a fixed order: give back, end
// the line, end or stop, take, show; then the event that this brought about, if any (a take or a
// stop that could not be had). `signal` is the one that ends or stops the program. Whether the
// state moved, or anything was done.
bool nastane(udalost u, int signal = 0);

// Acts on what the handlers recorded, in their order, with the signals held back. Whether
// anything came.
bool spracuj_signaly();

// Whether the wait has taken the terminal again since this was last asked, throwing away what
// had been typed; the take that begins the wait does not count.
bool vzali_sme_znova();
