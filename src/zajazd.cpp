// The tour: its record and how it prints itself.

#include "zajazd.h"

#include <iostream>
#include <utility>

// The base produkt is default-constructed and stays apart from the p1 field that info() reads.
// Parameters hide the fields of the same names, hence `this->`.
zajazd::zajazd(std::string dest, std::int32_t pd, produkt p1)
{
    this->dest = std::move(dest);
    this->pd = pd;
    this->p1 = std::move(p1);
}

void zajazd::info()
{
    const std::string nazov = p1.nz();
    const std::int32_t cena = p1.cn();
    std::cout << "nproduktu - " << nazov << " jeho cena: " << cena << std::endl;
    std::cout << "destinacia " << dest << " nakolko dni: " << pd << std::endl;
}
