#include "pauza.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>

#include <termios.h>
#include <unistd.h>

namespace {

// The terminal as the user had it. Global because a signal handler can reach nothing else,
// and a wait must never leave the terminal without echo, whichever way the program ends.
termios povodny_terminal; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

extern "C" void obnov_terminal_a_skonci(int signal)
{
    // Only async-signal-safe calls here; SA_RESETHAND has put back the default action,
    // so the signal raised again ends the program as it would have without us.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &povodny_terminal);
    raise(signal);
}

struct zachyteny_signal {
    int cislo;
    struct sigaction povodna_akcia;
};
using zachytene_signaly = std::array<zachyteny_signal, 4>;

zachytene_signaly chytaj_ukoncujuce_signaly()
{
    zachytene_signaly signaly{{{SIGINT, {}}, {SIGTERM, {}}, {SIGHUP, {}}, {SIGQUIT, {}}}};
    struct sigaction akcia {};
    akcia.sa_handler = obnov_terminal_a_skonci;
    akcia.sa_flags = static_cast<int>(SA_RESETHAND); // glibc defines it as an unsigned constant
    sigemptyset(&akcia.sa_mask);
    for (zachyteny_signal& s : signaly) {
        sigaction(s.cislo, nullptr, &s.povodna_akcia);
        // A signal the caller chose to ignore stays ignored.
        if (s.povodna_akcia.sa_handler != SIG_IGN) {
            sigaction(s.cislo, &akcia, nullptr);
        }
    }
    return signaly;
}

void vrat_signaly(const zachytene_signaly& signaly)
{
    for (const zachyteny_signal& s : signaly) {
        sigaction(s.cislo, &s.povodna_akcia, nullptr);
    }
}

// Raw mode for one key: no line buffering, so any key counts, and no echo, so it is not shown.
// TCSAFLUSH drops keys typed before the wait began; only a new press ends it.
void cakaj_na_klaves_terminalu()
{
    termios bez_riadkov = povodny_terminal;
    bez_riadkov.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    bez_riadkov.c_cc[VMIN] = 1;
    bez_riadkov.c_cc[VTIME] = 0;

    const zachytene_signaly signaly = chytaj_ukoncujuce_signaly();
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &bez_riadkov) == 0) {
        char klaves = 0;
        while (read(STDIN_FILENO, &klaves, 1) < 0 && errno == EINTR) {}
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &povodny_terminal);
    }
    vrat_signaly(signaly);
}

} // namespace

void pauza()
{
    std::cout << "Pokracujte stlacenim lubovolneho klavesu . . ." << std::flush;
    if (tcgetattr(STDIN_FILENO, &povodny_terminal) == 0) {
        cakaj_na_klaves_terminalu();
    } else {
        // Piped or redirected input has no keys; one more byte, or its end, will do,
        // so that such a run never hangs.
        std::cin.rdbuf()->sbumpc();
    }
    std::cout << std::endl;
}
