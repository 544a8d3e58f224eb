// The closing wait on POSIX: the prompt, then one key read whole, a paste with it, or a line or
// a byte where no key can be read.

#include "cakanie_posix.h"
#include "klaves.h"
#include "pauza.h"
#include "terminal.h"
#include "vstup.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view vyzva = "Pokracujte stlacenim lubovolneho klavesu . . .";
// How a terminal that marks pastes begins one: a key, by the grammar, that no keyboard sends.
constexpr std::string_view zaciatok_vlozenia = "\x1b[200~";

// How long the rest of a key, or of a paste, may lag behind what came before it. Full-screen
// programs wait 100 ms or more for the rest of an escape sequence; a slow remote link can split
// a key by more.
constexpr std::chrono::milliseconds cas_na_zvysok{250};

// Whether a byte comes within `cas`. A signal does not cut the wait short: it goes on for the time
// left.
po_cakani pride_bajt(std::chrono::milliseconds cas)
{
    return pockaj_na_vstup(static_cast<int>(cas.count()));
}

// A paste comes faster than anyone types: whatever follows the key at once (`uz_prislo`: came
// with it) is read on until the input has been quiet for a while, so that no part of it is left
// for the shell to run.
int precitaj_vlozene(bool uz_prislo)
{
    // A stop meanwhile took the rest of the paste with it: the terminal taken again holds nothing of it.
    std::array<char, 4096> blok{};
    po_cakani pride = pride_bajt(uz_prislo ? cas_na_zvysok : std::chrono::milliseconds(0));
    while (pride == po_cakani::pripraveny) {
        const long n = citaj_vstup(blok.data(), blok.size());
        if (n <= 0) {
            return n < 0 ? errno : 0;
        }
        pride = pride_bajt(cas_na_zvysok);
    }
    return pride == po_cakani::zlyhal ? errno : 0;
}

// A paste that the terminal marks is read to its closing mark, however slowly it comes: a slow
// link may hold its pieces back for seconds. `uz_prislo` is what came of it with its opening mark.
// What follows the closing mark is read as the rest of an unmarked paste would be: a terminal that
// leaves a closing mark inside pasted text must not hand the shell what comes after it.
int precitaj_oznacene(std::string_view uz_prislo)
{
    constexpr std::string_view koniec = "\x1b[201~";
    if (uz_prislo.find(koniec) != std::string_view::npos) {
        return precitaj_vlozene(true);
    }
    std::array<char, 4096> blok{};
    // The closing mark may be split between reads: the last bytes of each stay in front of the next.
    std::size_t drzane = std::min(uz_prislo.size(), koniec.size() - 1);
    std::copy(uz_prislo.end() - static_cast<std::ptrdiff_t>(drzane), uz_prislo.end(), blok.begin());
    for (;;) {
        bool prevzaty = false;
        const long n = citaj_vstup(blok.data() + drzane, blok.size() - drzane, &prevzaty);
        if (n <= 0) {
            return n < 0 ? errno : 0;
        }
        // A stop gave the terminal back, and the rest of the paste went with it: what comes once
        // it is taken again is a key of its own.
        if (prevzaty) {
            return 0;
        }
        const std::string_view precitane(blok.data(), drzane + static_cast<std::size_t>(n));
        if (precitane.find(koniec) != std::string_view::npos) {
            return precitaj_vlozene(true);
        }
        drzane = std::min(precitane.size(), koniec.size() - 1);
        std::copy(precitane.end() - static_cast<std::ptrdiff_t>(drzane), precitane.end(), blok.begin());
    }
}

// Reads one key whole, so that nothing of it is left for the shell. The system's cause of a read
// that failed, else 0.
int citaj_klaves()
{
    std::array<char, najdlhsi_klaves> klaves{};
    std::size_t precitane = 0;
    for (;;) {
        bool prevzaty = false;
        const long n = citaj_vstup(&klaves.at(precitane), klaves.size() - precitane, &prevzaty);
        if (n <= 0) {
            return n < 0 ? errno : 0;
        }
        if (prevzaty) {
            // A stop gave the terminal back and took it again, throwing away what had come of
            // the key: these bytes begin a new one, behind the prompt shown again.
            std::copy_n(klaves.begin() + static_cast<std::ptrdiff_t>(precitane), n, klaves.begin());
            precitane = 0;
        }
        precitane += static_cast<std::size_t>(n);
        const std::size_t dlzka = dlzka_klavesu({klaves.data(), precitane});
        if (dlzka != 0 && vlozenie_oznacene() &&
            std::string_view(klaves.data(), dlzka) == zaciatok_vlozenia) {
            return precitaj_oznacene({klaves.data() + dlzka, precitane - dlzka});
        }
        if (dlzka != 0) {
            return precitaj_vlozene(dlzka < precitane);
        }
        switch (pride_bajt(cas_na_zvysok)) {
        case po_cakani::zlyhal:
            return errno;
        case po_cakani::cas:
            return 0; // Esc alone, or a key cut short: as much as came of it is the key
        case po_cakani::prevzaty:
            precitane = 0; // what had come of it went with the stop: a new key begins
            break;
        case po_cakani::pripraveny:
            break;
        }
    }
}

// Piped or redirected input has no keys; one more byte, or its end, will do, so that such a run
// never hangs. What the replies left buffered comes first.
int citaj_bajt()
{
    if (std::cin.rdbuf()->in_avail() > 0) {
        std::cin.rdbuf()->sbumpc();
        return 0;
    }
    char bajt = 0;
    return citaj_vstup(&bajt, 1) < 0 ? errno : 0;
}

// A terminal that will not take one-key mode still reads lines: a line typed after the prompt
// ends the wait, not what the replies left behind.
int citaj_riadok()
{
    for (auto zostava = std::cin.rdbuf()->in_avail(); zostava > 0; --zostava) {
        std::cin.rdbuf()->sbumpc();
    }
    zahod_napisane();
    std::array<char, 256> blok{};
    for (;;) {
        const long n = citaj_vstup(blok.data(), blok.size());
        if (n <= 0) {
            return n < 0 ? errno : 0;
        }
        if (std::find(blok.begin(), blok.begin() + n, '\n') != blok.begin() + n) {
            return 0;
        }
    }
}

} // namespace

vysledok_pauzy pauza()
{
    vysledok_pauzy v;
    pytame_sa(vyzva, false);
    errno = 0;
    std::cout << vyzva << std::flush;
    v.vypisanie_vyzvy = std::cout ? 0 : errno;
    opytali_sme_sa();
    switch (drz_terminal()) {
    case cakanie_na::klaves:
        v.citanie_klavesu = citaj_klaves();
        break;
    case cakanie_na::riadok:
        v.citanie_klavesu = citaj_riadok();
        break;
    case cakanie_na::bajt:
        v.citanie_klavesu = citaj_bajt();
        break;
    case cakanie_na::nic:
        break;
    }
    v.vratenie_terminalu = pusti_terminal();
    errno = 0;
    std::cout << std::endl;
    v.koniec_riadku = std::cout ? 0 : errno;
    return v;
}
