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

// How many times the wait has taken the terminal: each take throws away what was typed before it.
int prevzatia_terminalu();

// For a terminal that cannot be held in one-key mode: throws away what was typed before the prompt,
// as taking it would have.
void zahod_napisane();

// A signal interrupts a wait or a read now and then, and it goes on. Interrupted this many times
// in a row, within a second and with nothing read and no time run out between, it is failing (an
// emulator may pass on even signals that the program ignores, but not so many, and not so fast),
// and it is said so rather than spun for ever. Signals that come further apart are no failure,
// however many come.
constexpr int najviac_preruseni = 1000;
// Counts one interruption of the wait or of a read; false once they come as a failing call's do.
bool dalsie_prerusenie();
// Something was read: the interruptions in a row begin again.
void nic_neprerusilo();

// The one place where the main line waits, and where it acts on the signals that came: until
// standard input may be read (1), `ms` milliseconds have passed (0; -1 waits for ever), or the
// wait fails (-1, with errno). While the terminal is not the program's to touch (a shell took it
// back), it is neither read nor written; once it is ours again, the wait takes it again and asks
// again.
int pockaj_na_vstup(int ms);

// Whether the wait holds the terminal with its pastes marked (ESC [ 200 ~ ... ESC [ 201 ~).
bool vlozenie_oznacene();

// Ends the wait: gives the terminal back as it was and puts back the caller's handlers.
// The system's cause (errno) when the terminal could not be given back, else 0.
int pusti_terminal();
#endif
