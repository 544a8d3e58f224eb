#include "letenka.h"
#include "pauza.h"
#include "produkt.h"
#include "zajazd.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <string>

namespace {

// A reply too long for memory leaves the stream bad with only the part read so far behind;
// show no part of it, as after any other failed reply.
void citaj_slovo(std::string& slovo)
{
    std::cin >> slovo;
    if (std::cin.bad()) {
        slovo.clear();
    }
}

} // namespace

int main()
try {
    std::string odkial;
    std::string kam;
    std::string dest;
    std::int32_t pd = 0;

    std::srand(static_cast<unsigned>(std::time(nullptr)));

    std::cout << "zadaj destinaciu" << std::endl;
    citaj_slovo(dest);
    std::cout << "zadaj pd" << std::endl;
    if (!(std::cin >> pd)) {
        // A reply out of range leaves the nearest limit behind; no number was given, so show none.
        pd = 0;
    }
    std::cout << "odkial" << std::endl;
    citaj_slovo(odkial);
    std::cout << "kam" << std::endl;
    citaj_slovo(kam);

    produkt p_let("letenka", std::rand() % 8000 + 5000);
    produkt p_zaj("zajazd", std::rand() % 9000 + 6000);
    letenka let(odkial, kam, p_let);
    zajazd zaj(dest, pd, p_zaj);

    zaj.info();
    let.info();
    std::cout << "cena spolu" << p_let.cn() + p_zaj.cn() << std::endl;

    pauza();

    // Neither a reply that was lost nor a quote that never reached the user ends as a success.
    if (std::cin.bad()) {
        std::cerr << "cestovka: odpoved sa nezmestila do pamate" << std::endl;
        return EXIT_FAILURE;
    }
    if (!std::cout) {
        std::cerr << "cestovka: ponuku sa nepodarilo vypisat" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
} catch (const std::bad_alloc&) {
    // Said in one line, rather than an abort and a core dump that tell the user less.
    std::cerr << "cestovka: nedostatok pamate" << std::endl;
    return EXIT_FAILURE;
}
