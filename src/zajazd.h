#pragma once

#include "produkt.h"

#include <cstdint>
#include <string>

// The tour offer: where it goes, for how many days, and its priced product.
class zajazd : public produkt {
public:
    // Days come before the product here, although the fields hold them the other way round.
    zajazd(std::string dest, std::int32_t pd, produkt p1);

    void info();

private:
    std::string dest;
    produkt p1;
    std::int32_t pd = 0;
};
