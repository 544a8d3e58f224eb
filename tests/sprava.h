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

// Each price must lie in its range and the total must be their sum.
ceny skontroluj_ceny(const std::string& vystup);

// The whole output, byte for byte, with the prices it wrote; a clean exit with status 0.
void skontroluj_spravu(const beh& b, const zobrazene& z);
