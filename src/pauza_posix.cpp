#include "pauza.h"
#include "vstup.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <string_view>

#include <termios.h>
#include <unistd.h>

namespace {

// From the start of the line, for when it is shown again over whatever stands there.
constexpr std::string_view vyzva_znova = "\rPokracujte stlacenim lubovolneho klavesu . . .";
constexpr std::string_view vyzva = vyzva_znova.substr(1);

// The terminal during the wait. Global because the signal handlers can reach nothing else, and
// whichever way the program stops or ends, the user must get their terminal back as it was.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
termios povodny_terminal;
termios jeden_klaves;
volatile std::sig_atomic_t drzime_terminal = 0;
volatile std::sig_atomic_t terminal_nevrateny = 0;
volatile std::sig_atomic_t vyzva_na_terminal = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Every signal the wait handles; each handler runs with all of them blocked.
constexpr std::array<int, 8> signaly_cakania{SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                             SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// What follows, down to the handlers, is async-signal-safe: the handlers call it.

sigset_t vsetky_signaly_cakania()
{
    sigset_t signaly;
    sigemptyset(&signaly);
    for (const int s : signaly_cakania) {
        sigaddset(&signaly, s);
    }
    return signaly;
}

// TCSAFLUSH drops keys typed before the wait began, or while it was stopped: only a new press ends it.
// In the background the change raises SIGTTOU, which stops us as it stops any program, with nothing
// of the terminal touched; once continued, SA_RESTART makes the change again. The terminal is ours
// only once it is made, and no other signal of the wait may come in between.
bool vezmi_terminal()
{
    sigset_t ine = vsetky_signaly_cakania();
    sigdelset(&ine, SIGTTOU);
    sigset_t predtym;
    sigprocmask(SIG_BLOCK, &ine, &predtym);
    const bool vzaty = tcsetattr(STDIN_FILENO, TCSAFLUSH, &jeden_klaves) == 0;
    drzime_terminal = vzaty ? 1 : 0;
    sigprocmask(SIG_SETMASK, &predtym, nullptr);
    return vzaty;
}

// TCSAFLUSH again: the rest of a key (an arrow's escape sequence, the second byte of a letter
// with diacritics) must not be left for the shell.
void vrat_terminal()
{
    if (drzime_terminal == 0) {
        return;
    }
    int vysledok = 0;
    while ((vysledok = tcsetattr(STDIN_FILENO, TCSAFLUSH, &povodny_terminal)) != 0 && errno == EINTR) {}
    if (vysledok != 0) {
        terminal_nevrateny = 1;
    }
    drzime_terminal = 0;
}

void chytaj(int signal);

extern "C" void skonci(int signal)
{
    const int ulozene_errno = errno;
    // SA_RESETHAND has put back the default action, so the signal raised again ends the program
    // as it would have without us, once this handler returns.
    vrat_terminal();
    raise(signal);
    // cppcheck takes raise for a function that never returns; here the signal waits, blocked.
    // cppcheck-suppress unreachableCode
    errno = ulozene_errno;
}

extern "C" void zastav_sa(int signal)
{
    const int ulozene_errno = errno;
    vrat_terminal();
    // Continued already, as a quick fg can do before we get here: a stop now would wait for a
    // SIGCONT that has come and gone. The pending one takes the terminal again instead.
    sigset_t cakajuce;
    sigpending(&cakajuce);
    if (sigismember(&cakajuce, SIGCONT) == 1) {
        errno = ulozene_errno;
        return;
    }
    // Stop as the default action would, and carry on from here once continued; SIGCONT, blocked
    // until this handler returns, then takes the terminal again if it is ours.
    struct sigaction predvolena {};
    predvolena.sa_handler = SIG_DFL;
    sigemptyset(&predvolena.sa_mask);
    sigaction(signal, &predvolena, nullptr);
    sigset_t len_tento;
    sigemptyset(&len_tento);
    sigaddset(&len_tento, signal);
    sigprocmask(SIG_UNBLOCK, &len_tento, nullptr);
    raise(signal);
    // cppcheck takes raise for a function that never returns; for a stop it does, once continued.
    // cppcheck-suppress unreachableCode
    chytaj(signal);
    errno = ulozene_errno;
}

extern "C" void pokracuj(int /*signal*/)
{
    const int ulozene_errno = errno;
    // Continued in the background, the terminal stays the shell's; a read there stops us again.
    if (tcgetpgrp(STDIN_FILENO) == getpgrp() && vezmi_terminal() && vyzva_na_terminal != 0) {
        // The shell's job lines have taken the screen since: say again what we wait for.
        if (write(STDOUT_FILENO, vyzva_znova.data(), vyzva_znova.size()) < 0) {
            // A prompt that cannot be shown again changes nothing of the wait.
        }
    }
    errno = ulozene_errno;
}

void chytaj(int signal)
{
    struct sigaction akcia {};
    akcia.sa_mask = vsetky_signaly_cakania();
    // glibc defines the flags as unsigned constants.
    if (signal == SIGCONT) {
        akcia.sa_handler = pokracuj;
        akcia.sa_flags = static_cast<int>(SA_RESTART);
    } else if (signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) {
        akcia.sa_handler = zastav_sa;
        akcia.sa_flags = static_cast<int>(SA_RESTART);
    } else {
        akcia.sa_handler = skonci;
        akcia.sa_flags = static_cast<int>(SA_RESETHAND);
    }
    sigaction(signal, &akcia, nullptr);
}

struct zachytenie {
    int cislo;
    struct sigaction povodna;
};

zachytenie zachyt(int signal)
{
    zachytenie z{signal, {}};
    sigaction(signal, nullptr, &z.povodna);
    // A signal the caller chose to ignore stays ignored.
    if (z.povodna.sa_handler != SIG_IGN) {
        chytaj(signal);
    }
    return z;
}

void cakaj_na_klaves_terminalu()
{
    jeden_klaves = povodny_terminal;
    jeden_klaves.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    jeden_klaves.c_cc[VMIN] = 1;
    jeden_klaves.c_cc[VTIME] = 0;
    vyzva_na_terminal = isatty(STDOUT_FILENO);

    std::array<zachytenie, signaly_cakania.size()> zachytenia{};
    std::transform(signaly_cakania.begin(), signaly_cakania.end(), zachytenia.begin(), zachyt);

    if (vezmi_terminal()) {
        char klaves = 0;
        citaj_vstup(&klaves, 1);
    }

    // With the handlers' signals held back, nothing can take the terminal again between giving
    // it back and putting back the caller's handlers; whatever came meanwhile meets those.
    const sigset_t nase = vsetky_signaly_cakania();
    sigset_t povodna_maska;
    sigprocmask(SIG_BLOCK, &nase, &povodna_maska);
    vrat_terminal();
    for (const zachytenie& z : zachytenia) {
        sigaction(z.cislo, &z.povodna, nullptr);
    }
    sigprocmask(SIG_SETMASK, &povodna_maska, nullptr);
}

} // namespace

bool pauza()
{
    std::cout << vyzva << std::flush;
    if (tcgetattr(STDIN_FILENO, &povodny_terminal) == 0) {
        cakaj_na_klaves_terminalu();
    } else {
        // Piped or redirected input has no keys; one more byte, or its end, will do,
        // so that such a run never hangs.
        std::cin.rdbuf()->sbumpc();
    }
    std::cout << std::endl;
    return terminal_nevrateny == 0;
}
