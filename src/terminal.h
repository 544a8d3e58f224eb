#pragma once

#include <string_view>

// The terminal that the user talks to the program through, from the first question to the end of
// the closing wait. Under job control a stop gives it back as the user had it, and coming back to
// the foreground shows again what the user was last asked.

// Takes over the terminal's signals for the run; `pusti_terminal` gives the caller's back.
void sleduj_terminal();

// What the user is asked now, a question or the closing prompt, as it is shown again after a stop.
// It must outlive the reply.
void pytame_sa(std::string_view otazka);

#if !defined(_WIN32)
// For the closing wait: holds the terminal in one-key mode, once the program is in the foreground.
// False when it cannot be held (not a terminal, no way to the foreground, the change refused).
bool drz_terminal();

// Ends the wait: gives the terminal back as it was and puts back the caller's handlers.
// The system's cause (errno) when the terminal could not be given back, else 0.
int pusti_terminal();
#endif
