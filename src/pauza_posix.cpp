#include "pauza.h"
#include "terminal.h"
#include "vstup.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::string_view vyzva = "Pokracujte stlacenim lubovolneho klavesu . . .";

// How long the rest of a key may lag behind what came of it before. Full-screen programs wait
// 100 ms or more for the rest of an escape sequence; a slow remote link can split a key by more.
constexpr int cas_na_zvysok_ms = 250;

// Whether the bytes make a whole key: an escape sequence ends in its final byte, a letter with
// diacritics after as many bytes as its first one says.
bool cely_klaves(std::string_view k)
{
    const auto prvy = static_cast<unsigned char>(k.front());
    if (prvy == 0x1b) {
        if (k.size() < 3) {
            return k.size() == 2 && k[1] != '[' && k[1] != 'O';
        }
        // SS3 keys carry modifiers before their final byte too, as xterm's Shift-F1 "ESC O 2 P".
        const auto posledny = static_cast<unsigned char>(k.back());
        return posledny >= 0x40 && posledny <= 0x7e;
    }
    const std::size_t dlzka = prvy >= 0xf0 ? 4 : prvy >= 0xe0 ? 3 : prvy >= 0xc0 ? 2 : 1;
    return k.size() >= dlzka;
}

bool pride_dalsi_bajt()
{
    pollfd vstup{STDIN_FILENO, POLLIN, 0};
    return poll(&vstup, 1, cas_na_zvysok_ms) == 1;
}

// Reads one key whole, so that nothing of it is left for the shell. The system's cause of a read
// that failed, else 0.
int citaj_klaves()
{
    std::array<char, 16> klaves{};
    std::size_t precitane = 0;
    do {
        const long n = citaj_vstup(&klaves.at(precitane), klaves.size() - precitane);
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        precitane += static_cast<std::size_t>(n);
    } while (!cely_klaves({klaves.data(), precitane}) && precitane < klaves.size() && pride_dalsi_bajt());
    return 0;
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

} // namespace

vysledok_pauzy pauza()
{
    std::cout << vyzva << std::flush;
    pytame_sa(vyzva);
    vysledok_pauzy v;
    v.citanie_klavesu = drz_terminal() ? citaj_klaves() : citaj_bajt();
    v.vratenie_terminalu = pusti_terminal();
    std::cout << std::endl;
    return v;
}
