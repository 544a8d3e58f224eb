// The command line and the dialogue: the four questions, the quote, the closing wait, and the
// one line that says what failed.

#include "citovanie.h"
#include "letenka.h"
#include "pauza.h"
#include "produkt.h"
#include "terminal.h"
#include "vstup.h"
#include "zajazd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view napoveda =
    "Pouzitie: cestovka [--help | --version | --]\n"
    "\n"
    "Opyta sa na ciel a dlzku zajazdu a na miesto odletu a priletu, naceni letenku\n"
    "a zajazd, vypise obe ponuky s celkovou cenou a pocka na stlacenie klavesu.\n"
    "Odpovede cita zo standardneho vstupu, ponuku pise na standardny vystup.\n"
    "\n"
    "Volby:\n"
    "  --help     vypise tuto napovedu a skonci\n"
    "  --version  vypise nazov, verziu a licenciu programu a skonci\n"
    "  --         ukonci volby; za nim uz nic nesmie nasledovat\n"
    "\n"
    "Navratovy kod:\n"
    "  0  ponuka bola vypisana, alebo napoveda ci verzia\n"
    "  1  odpoved ci klaves sa nepodarilo precitat, otazku ci ponuku vypisat, terminal\n"
    "     vratit, alebo nestacila pamat; co z toho a preco, povie riadok na standardnom\n"
    "     chybovom vystupe\n"
    "  2  neznamy alebo nadbytocny argument\n";

constexpr std::string_view verzia = "cestovka " CESTOVKA_VERZIA "\n"
                                    "Copyright (C) 2026 the cestovka developers\n"
                                    "Licencia MIT <https://opensource.org/licenses/MIT>.\n"
                                    "Toto je slobodny softver: mozete ho menit a dalej sirit.\n"
                                    "Neposkytuje sa nan ZIADNA ZARUKA v rozsahu, ktory pripusta zakon.\n";

// Says what failed and the system's cause in one line, as coreutils do, and gives the status.
// The line is put together without allocating: it may have to say that memory ran out.
int zlyhanie(std::string_view co, int pricina = 0)
{
    std::array<char, 256> riadok{};
    std::size_t dlzka = 0;
    const auto pridaj = [&](std::string_view cast) {
        const std::size_t kolko = std::min(cast.size(), riadok.size() - 1 - dlzka);
        std::copy_n(cast.begin(), kolko, riadok.begin() + static_cast<std::ptrdiff_t>(dlzka));
        dlzka += kolko;
    };
    pridaj("cestovka: ");
    pridaj(co);
    if (pricina != 0) {
        pridaj(": ");
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
        pridaj(std::strerror(pricina));
    }
    riadok.at(dlzka++) = '\n';
    zapis_chybu({riadok.data(), dlzka});
    return EXIT_FAILURE;
}

// Thrown for a question that never reached the user: the run ends there, without waiting for
// an answer to it.
struct nevypisana_otazka {
    int pricina;
};

void opytaj_sa(std::string_view otazka)
{
    pytame_sa(otazka, true);
    errno = 0;
    std::cout << otazka << std::endl;
    if (!std::cout) {
        throw nevypisana_otazka{errno};
    }
    opytali_sme_sa();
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

// A reply that could not be read comes before anything that failed after it: said first, as
// the run's failure. 0 when every reply was read.
int zlyhana_odpoved()
{
    if (const int pricina = chyba_vstupu(); pricina != 0) {
        return zlyhanie("odpoved sa nepodarilo precitat", pricina);
    }
    if (std::cin.bad()) {
        return zlyhanie("odpoved sa nezmestila do pamate");
    }
    return EXIT_SUCCESS;
}

int cestovka()
{
    std::string odkial;
    std::string kam;
    std::string dest;
    std::int32_t pd = 0;

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    priprav_vstup();
    sleduj_terminal();

    try {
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
    } catch (const nevypisana_otazka& otazka) {
        const int odpoved = zlyhana_odpoved();
        return odpoved != EXIT_SUCCESS ? odpoved : zlyhanie("otazku sa nepodarilo vypisat", otazka.pricina);
    }

    produkt p_let("letenka", (std::rand() % 8000) + 5000);
    produkt p_zaj("zajazd", (std::rand() % 9000) + 6000);
    letenka let(odkial, kam, p_let);
    zajazd zaj(dest, pd, p_zaj);

    errno = 0;
    zaj.info();
    let.info();
    std::cout << "cena spolu" << p_let.cn() + p_zaj.cn() << std::endl;
    const bool ponuka_vypisana = static_cast<bool>(std::cout);
    const int chyba_ponuky = ponuka_vypisana ? 0 : errno;

    const vysledok_pauzy p = pauza();

    // Nothing that went wrong ends as a success; the first thing that did is what the user hears.
    if (const int odpoved = zlyhana_odpoved(); odpoved != EXIT_SUCCESS) {
        return odpoved;
    }
    if (!ponuka_vypisana) {
        return zlyhanie("ponuku sa nepodarilo vypisat", chyba_ponuky);
    }
    if (p.vypisanie_vyzvy != 0) {
        return zlyhanie("ponuku sa nepodarilo vypisat", p.vypisanie_vyzvy);
    }
    if (p.citanie_klavesu != 0) {
        return zlyhanie("klaves sa nepodarilo precitat", p.citanie_klavesu);
    }
    if (p.vratenie_terminalu != 0) {
        return zlyhanie("terminal sa nepodarilo vratit do povodneho stavu", p.vratenie_terminalu);
    }
    if (p.koniec_riadku != 0) {
        return zlyhanie("ponuku sa nepodarilo vypisat", p.koniec_riadku);
    }
    return EXIT_SUCCESS;
}

// An argument the program does not know: no dialogue, and a pointer to what it does know.
int zle_pouzitie(std::string_view co, std::string_view argument)
{
    const std::string riadok =
        "cestovka: " + std::string(co) + ' ' + citovane(argument) + "; pozrite 'cestovka --help'\n";
    zapis_chybu(riadok);
    return 2;
}

int vypis(std::string_view text, std::string_view co)
{
    errno = 0;
    std::cout << text << std::flush;
    return std::cout ? EXIT_SUCCESS : zlyhanie(co, errno);
}

// What a console user expects of the command line. "--" ends the options, as POSIX has it; the
// program takes no operands, so anything after it is one too many.
int podla_argumentov(const std::vector<std::string_view>& argumenty)
{
    if (argumenty.empty()) {
        return cestovka();
    }
    const std::string_view argument = argumenty.front();
    if (argument != "--help" && argument != "--version" && argument != "--") {
        return zle_pouzitie("neznamy argument", argument);
    }
    if (argumenty.size() > 1) {
        return zle_pouzitie("nadbytocny argument", argumenty[1]);
    }
    if (argument == "--help") {
        return vypis(napoveda, "napovedu sa nepodarilo vypisat");
    }
    if (argument == "--version") {
        return vypis(verzia, "verziu sa nepodarilo vypisat");
    }
    return cestovka();
}

// With the address space capped tight, the C++ runtime may have found no room for its own store
// of exceptions, and a bad_alloc with nowhere to live aborts the program. This much is kept back
// for it, and let go the first time memory runs out. It comes from malloc: operator new throws
// even in its nothrow form, and that throw would abort the same way.
struct uvolni {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    void operator()(void* kusok) const { std::free(kusok); }
};

std::unique_ptr<void, uvolni>& rezerva()
{
    static std::unique_ptr<void, uvolni> kusok;
    return kusok;
}

void pri_nedostatku_pamate()
{
    rezerva().reset();
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

} // namespace

int main(int argc, char** argv)
try {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory)
    rezerva().reset(std::malloc(4096));
    if (!rezerva()) {
        return zlyhanie("nedostatok pamate");
    }
    std::set_new_handler(pri_nedostatku_pamate);
    // The one place that walks the arguments as C hands them over.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return podla_argumentov({argv + 1, argv + argc});
} catch (const std::bad_alloc&) {
    // Said in one line, rather than an abort and a core dump that tell the user less.
    return zlyhanie("nedostatok pamate");
}
