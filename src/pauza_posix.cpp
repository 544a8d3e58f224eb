#include "pauza.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iostream>
#include <iterator>

#include <termios.h>
#include <unistd.h>

namespace {

// A wait must never leave the user's terminal without echo, whichever way the program ends.
termios povodny_terminal;

constexpr int ukoncujuce_signaly[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction povodne_akcie[std::size(ukoncujuce_signaly)];

extern "C" void obnov_terminal_a_skonci(int signal)
{
    // Only async-signal-safe calls here; SA_RESETHAND has put back the default action,
    // so the signal raised again ends the program as it would have without us.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &povodny_terminal);
    raise(signal);
}

void chytaj_ukoncujuce_signaly()
{
    struct sigaction akcia {};
    akcia.sa_handler = obnov_terminal_a_skonci;
    akcia.sa_flags = static_cast<int>(SA_RESETHAND); // glibc defines it as an unsigned constant
    sigemptyset(&akcia.sa_mask);
    for (std::size_t i = 0; i < std::size(ukoncujuce_signaly); ++i) {
        sigaction(ukoncujuce_signaly[i], nullptr, &povodne_akcie[i]);
        // A signal the caller chose to ignore stays ignored.
        if (povodne_akcie[i].sa_handler != SIG_IGN) {
            sigaction(ukoncujuce_signaly[i], &akcia, nullptr);
        }
    }
}

void vrat_ukoncujuce_signaly()
{
    for (std::size_t i = 0; i < std::size(ukoncujuce_signaly); ++i) {
        sigaction(ukoncujuce_signaly[i], &povodne_akcie[i], nullptr);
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

    chytaj_ukoncujuce_signaly();
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &bez_riadkov) == 0) {
        char klaves = 0;
        while (read(STDIN_FILENO, &klaves, 1) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &povodny_terminal);
    }
    vrat_ukoncujuce_signaly();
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
