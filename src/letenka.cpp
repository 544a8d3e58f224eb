// The air ticket: its record and how it prints itself.

#include "letenka.h"

#include <iostream>
#include <utility>

letenka::letenka(std::string odkial, std::string kam, produkt p1)
{
    this->odkial = std::move(odkial);
    this->kam = std::move(kam);
    this->p1 = std::move(p1);
}

void letenka::info()
{
    const std::string nazov = p1.nz();
    const std::int32_t cena = p1.cn();
    std::cout << "nproduktu - " << nazov << " jeho cena: " << cena << std::endl;
    std::cout << "odkial " << odkial << " kam : " << kam << std::endl;
}
