#pragma once

#include <string_view>

// The terminal that the user talks to the program through, from the first question to the end of
// the closing wait. Under job control a stop gives it back as the user had it, and coming back to
// the foreground shows again what the user was last asked.

// Takes over the terminal's signals for the run; `pusti_terminal` gives the caller's back.
void sleduj_terminal();

// What the user is asked now, a question or the closing prompt, as it is shown again after a stop:
// a question ends its line (`konci_riadok`), the prompt does not, and the key is read behind it.
// It must outlive the reply. Said before it is written; `opytali_sme_sa` once it has been.
void pytame_sa(std::string_view otazka, bool konci_riadok);
void opytali_sme_sa();

// Writes a line to standard error whole: an interrupted or short write goes on where it stopped,
// so that the line that says what failed is not itself lost.
void zapis_chybu(std::string_view riadok);

#if !defined(_WIN32)
// How the closing wait reads what ends it.
enum class cakanie_na {
    klaves, // the terminal held in one-key mode: one key
    riadok, // a terminal that will not be held: a line typed after the prompt
    bajt,   // input that is no terminal: one byte, or its end
    nic,    // a terminal that a shell of another session reads beside us: nothing is read
};

// Begins the closing wait, its prompt written: holds the terminal in one-key mode once the
// program is in the foreground, where it can be held.
cakanie_na drz_terminal();

// For a terminal that cannot be held in one-key mode: throws away what was typed before the prompt,
// as taking it would have.
void zahod_napisane();

// Whether the wait holds the terminal with its pastes marked (ESC [ 200 ~ ... ESC [ 201 ~).
bool vlozenie_oznacene();

// Ends the wait: gives the terminal back as it was and puts back the caller's handlers.
// The system's cause (errno) when the terminal could not be given back, else 0.
int pusti_terminal();
#endif
