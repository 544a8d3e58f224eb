#pragma once

// Holds the console open after the quote until the user presses a key,
// so that a window opened just for this program does not vanish with the report.

// What the wait could not do, each as the system's cause (errno), or 0.
struct vysledok_pauzy {
    int citanie_klavesu = 0;
    int vratenie_terminalu = 0;
};

vysledok_pauzy pauza();
