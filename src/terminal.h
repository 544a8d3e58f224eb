#pragma once

#include <string_view>

// The terminal that the user talks to the program through, from the first question to the end of
// the closing wait. Under job control a stop gives it back as the user had it, and coming back to
// the foreground shows again what the user was last asked.

// Takes over the terminal's signals for the run; `pusti_terminal` gives the caller's back.
void sleduj_terminal();

// What the user is asked now, a question or the closing prompt, as it is shown again after a stop.
// It must outlive the reply. Said before it is written; `opytali_sme_sa` once it has been.
void pytame_sa(std::string_view otazka);
void opytali_sme_sa();

// Writes a line to standard error whole: an interrupted or short write goes on where it stopped,
// so that the line that says what failed is not itself lost.
void zapis_chybu(std::string_view riadok);

#if !defined(_WIN32)
// For the closing wait: holds the terminal in one-key mode, once the program is in the foreground.
// False when it cannot be held (not a terminal, no way to the foreground, the change refused).
bool drz_terminal();

// How many times the wait has taken the terminal: each take throws away what was typed before it.
int prevzatia_terminalu();

// For a terminal that cannot be held in one-key mode: throws away what was typed before the prompt,
// as taking it would have.
void zahod_napisane();

// A signal interrupts a wait now and then, and the wait goes on. A wait interrupted this many
// times in a row, with nothing read between, is failing (an emulator may pass on even signals that
// the program ignores, but not so many), and it is said so rather than spun for ever.
constexpr int najviac_preruseni = 1000;

// Returns once standard input may be read: at once, unless it is a terminal that is not the
// program's controlling one, which the shell may take back with no stop of ours. While the one who
// started the program has lost the terminal's foreground, the terminal is given back and neither
// read nor written; once it has it again, the program takes it again and asks again. Ends the
// program as a hangup would once that one is gone. The system's cause of a failed wait, else 0.
int pockaj_na_vstup();

// Whether the wait holds the terminal with its pastes marked (ESC [ 200 ~ ... ESC [ 201 ~).
bool vlozenie_oznacene();

// Ends the wait: gives the terminal back as it was and puts back the caller's handlers.
// The system's cause (errno) when the terminal could not be given back, else 0.
int pusti_terminal();
#endif
