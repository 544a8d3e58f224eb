#pragma once

// Holds the console open after the quote until the user presses a key,
// so that a window opened just for this program does not vanish with the report.

// What the wait could not do, each as the system's cause (errno), or 0.
// In the order they happen: the prompt's write, the key, the terminal given back, the line end.
struct vysledok_pauzy {
    int vypisanie_vyzvy = 0;
    int citanie_klavesu = 0;
    int vratenie_terminalu = 0;
    int koniec_riadku = 0;
};

vysledok_pauzy pauza();
