#include "letenka.h"
#include "pauza.h"
#include "produkt.h"
#include "zajazd.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

int main()
{
    std::string odkial;
    std::string kam;
    std::string dest;
    std::int32_t pd = 0;

    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::cout << "zadaj destinaciu" << std::endl;
    std::cin >> dest;
    std::cout << "zadaj pd" << std::endl;
    if (!(std::cin >> pd)) {
        // A reply out of range leaves the nearest limit behind; no number was given, so show none.
        pd = 0;
    }
    std::cout << "odkial" << std::endl;
    std::cin >> odkial;
    std::cout << "kam" << std::endl;
    std::cin >> kam;

    produkt p_let("letenka", std::rand() % 8000 + 5000);
    produkt p_zaj("zajazd", std::rand() % 9000 + 6000);
    letenka let(odkial, kam, p_let);
    zajazd zaj(dest, pd, p_zaj);

    zaj.info();
    let.info();
    std::cout << "cena spolu" << p_let.cn() + p_zaj.cn() << std::endl;

    pauza();

    // A quote that never reached the user must not end as a success.
    if (!std::cout) {
        std::cerr << "cestovka: ponuku sa nepodarilo vypisat" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
