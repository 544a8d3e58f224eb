#pragma once

// Checks the report of one run against what its replies must give.

#include "proces.h"

#include <string>

// The prices as the report wrote them; they come from the clock, so no test knows them.
struct ceny {
    std::string zajazd;
    std::string letenka;
    std::string spolu;
};

// What the report shows of the replies.
struct zobrazene {
    std::string dest;
    std::string pd;
    std::string odkial;
    std::string kam;
};

// The text with its lines ended as the program under test ends them: CR LF on Windows.
std::string na_platforme(const std::string& text);

// Each price must lie in its range and the total must be their sum. When the run began and
// ended within one second of the clock, the prices must also be the platform generator's first
// two draws seeded with that second, the air ticket first.
ceny skontroluj_ceny(const beh& b);

// The whole output, byte for byte, with the prices it wrote.
void skontroluj_vystup(const beh& b, const zobrazene& z);

// That output, and a clean exit with status 0 and nothing on standard error.
void skontroluj_spravu(const beh& b, const zobrazene& z);
