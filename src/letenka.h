#pragma once

#include "produkt.h"

#include <string>

// The air-ticket offer: where the flight leaves from, where it goes, and its priced product.
class letenka : public produkt {
public:
    letenka(std::string odkial, std::string kam, produkt p1);

    void info();

private:
    std::string odkial;
    std::string kam;
    produkt p1;
};
