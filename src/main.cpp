#include "letenka.h"
#include "pauza.h"
#include "produkt.h"
#include "vstup.h"
#include "zajazd.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view napoveda =
    "Pouzitie: cestovka [--help | --version]\n"
    "\n"
    "Opyta sa na ciel a dlzku zajazdu a na miesto odletu a priletu, naceni letenku\n"
    "a zajazd, vypise obe ponuky s celkovou cenou a pocka na stlacenie klavesu.\n"
    "Odpovede cita zo standardneho vstupu, ponuku pise na standardny vystup.\n"
    "\n"
    "Volby:\n"
    "  --help     vypise tuto napovedu a skonci\n"
    "  --version  vypise nazov a verziu programu a skonci\n"
    "\n"
    "Navratovy kod:\n"
    "  0  ponuka bola vypisana, alebo volba odpovedala\n"
    "  1  odpoved sa nepodarilo precitat, otazku ci ponuku vypisat, terminal vratit,\n"
    "     alebo nestacila pamat; co z toho, povie riadok na standardnom chybovom vystupe\n"
    "  2  neznamy alebo nadbytocny argument\n";

// Says why the run failed, in one line, and gives the status for it.
int zlyhanie(std::string_view preco)
{
    std::cerr << "cestovka: " << preco << std::endl;
    return EXIT_FAILURE;
}

constexpr std::string_view nevypisana = "ponuku sa nepodarilo vypisat";

// Thrown for a question that never reached the user: the run ends there, without waiting for
// an answer to it.
struct nevypisana_otazka {};

void opytaj_sa(std::string_view otazka)
{
    std::cout << otazka << std::endl;
    if (!std::cout) {
        throw nevypisana_otazka{};
    }
}

// A reply too long for memory leaves the stream bad with only the part read so far behind;
// show no part of it, as after any other failed reply.
void citaj_slovo(std::string& slovo)
{
    std::cin >> slovo;
    if (std::cin.bad()) {
        slovo.clear();
    }
}

int cestovka()
{
    std::string odkial;
    std::string kam;
    std::string dest;
    std::int32_t pd = 0;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    priprav_vstup();

    opytaj_sa("zadaj destinaciu");
    citaj_slovo(dest);
    opytaj_sa("zadaj pd");
    if (!(std::cin >> pd)) {
        // A reply out of range leaves the nearest limit behind; no number was given, so show none.
        pd = 0;
    }
    opytaj_sa("odkial");
    citaj_slovo(odkial);
    opytaj_sa("kam");
    citaj_slovo(kam);

    produkt p_let("letenka", std::rand() % 8000 + 5000);
    produkt p_zaj("zajazd", std::rand() % 9000 + 6000);
    letenka let(odkial, kam, p_let);
    zajazd zaj(dest, pd, p_zaj);

    zaj.info();
    let.info();
    std::cout << "cena spolu" << p_let.cn() + p_zaj.cn() << std::endl;

    const bool terminal_vrateny = pauza();

    // Nothing that went wrong ends as a success; the first thing that did is what the user hears.
    if (vstup_zlyhal()) {
        return zlyhanie("odpoved sa nepodarilo precitat");
    }
    if (std::cin.bad()) {
        return zlyhanie("odpoved sa nezmestila do pamate");
    }
    if (!terminal_vrateny) {
        return zlyhanie("terminal sa nepodarilo vratit do povodneho stavu");
    }
    if (!std::cout) {
        return zlyhanie(nevypisana);
    }
    return EXIT_SUCCESS;
}

// An argument the program does not know: no dialogue, and a pointer to what it does know.
int zle_pouzitie(std::string_view co, std::string_view argument)
{
    std::cerr << "cestovka: " << co << " '" << argument << "'; pozri 'cestovka --help'" << std::endl;
    return 2;
}

// What a console user expects of the command line; with no argument the dialogue runs.
int podla_argumentov(const std::vector<std::string_view>& argumenty)
{
    const std::string_view argument = argumenty.front();
    if (argument != "--help" && argument != "--version") {
        return zle_pouzitie("neznamy argument", argument);
    }
    if (argumenty.size() > 1) {
        return zle_pouzitie("nadbytocny argument", argumenty[1]);
    }
    if (argument == "--help") {
        std::cout << napoveda << std::flush;
    } else {
        std::cout << "cestovka " CESTOVKA_VERZIA << std::endl;
    }
    return std::cout ? EXIT_SUCCESS : zlyhanie("vystup sa nepodarilo zapisat");
}

} // namespace

int main(int argc, char** argv)
try {
    // The one place that walks the arguments as C hands them over.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    const std::vector<std::string_view> argumenty(argv + 1, argv + argc);
    return argumenty.empty() ? cestovka() : podla_argumentov(argumenty);
} catch (const nevypisana_otazka&) {
    return zlyhanie(nevypisana);
} catch (const std::bad_alloc&) {
    // Said in one line, rather than an abort and a core dump that tell the user less.
    return zlyhanie("nedostatok pamate");
}
