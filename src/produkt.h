#pragma once

#include <cstdint>
#include <string>
#include <utility>

// A priced product of a quote: the air ticket or the tour.
class produkt {
public:
    produkt() = default;

    produkt(std::string nazov, std::int32_t cena)
    {
        this->nazov = std::move(nazov);
        this->cena = cena;
    }

    // A copy, as callers have always had it: a caller may keep it past the record.
    // cppcheck-suppress returnByReference
    std::string nz() { return nazov; }
    std::int32_t cn() { return cena; }

private:
    std::string nazov;
    // Offers inherit a produkt that is never priced; 0 keeps it from being garbage.
    std::int32_t cena = 0;
};
