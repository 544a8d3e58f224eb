// The signal handlers and the masks of the main line: a handler records, and acts at once only
// where nothing of the terminal is held.

#include "signaly_posix.h"

#include "popredie_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace {

// Those that end the program first, then the stops, then SIGCONT: the order of `dalsi_signal`.
constexpr std::array<int, 8> signaly{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
// A stop that a handler carried out at once is recorded under the bit after theirs.
constexpr std::size_t zastavil_sa_hned = signaly.size();
// The order in which they are told: a stop carried out at once comes before the SIGCONT that
// ended it.
constexpr std::array<std::size_t, signaly.size() + 1> poradie{0, 1, 2, 3, 4, 5, 6, zastavil_sa_hned, 7};

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the handlers reach nothing else.
volatile std::sig_atomic_t prisli = 0; // a bit for each signal that came, by its place above
volatile std::sig_atomic_t drzany = 0; // the terminal is held: the handlers only record
std::array<struct sigaction, signaly.size()> povodne_akcie{};
sigset_t maska_volajuceho{};
bool chytene = false; // the handlers are ours: from chytaj_signaly to vrat_signaly
// A group that leads its session (the command of a window of its own) is orphaned: the kernel
// drops its stops, so a stop must change nothing there.
bool vedieme_relaciu = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

std::size_t miesto(int signal)
{
    return static_cast<std::size_t>(std::find(signaly.begin(), signaly.end(), signal) - signaly.begin());
}

std::sig_atomic_t bit(std::size_t miesto)
{
    return static_cast<std::sig_atomic_t>(1U << miesto);
}

bool konci(int signal)
{
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT;
}

sigset_t nase()
{
    sigset_t s;
    sigemptyset(&s);
    for (const int signal : signaly) {
        sigaddset(&s, signal);
    }
    return s;
}

sigset_t zastavenia()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTTIN);
    sigaddset(&s, SIGTTOU);
    return s;
}

extern "C" void zaznamenaj(int signal)
{
    const int ulozene_errno = errno;
    if (vedieme_relaciu && signal != SIGCONT && !konci(signal)) {
        // An orphaned group: the kernel drops its stops, and so do we.
    } else if (signal == SIGCONT || drzany != 0) {
        prisli = prisli | bit(miesto(signal));
    } else if (konci(signal)) {
        skonci_sa(signal);
    } else if (zastav_sa(signal)) {
        prisli = prisli | bit(zastavil_sa_hned);
    }
    errno = ulozene_errno;
}

// Held, a call that a signal interrupts comes back to the main line, which acts; else it goes on
// once the handler has done what the default action would.
void chytaj(std::size_t i)
{
    struct sigaction akcia = {};
    akcia.sa_handler = zaznamenaj;
    akcia.sa_mask = nase();
    // glibc up to 2.40 defines the flag as an unsigned constant, later ones as an int.
    akcia.sa_flags = drzany != 0 ? 0 : static_cast<int>(SA_RESTART); // NOLINT(readability-redundant-casting)
    sigaction(signaly.at(i), &akcia, nullptr);
}

} // namespace

void chytaj_signaly()
{
    // Inside a PID namespace whose leaders are outside it, both are 0: no leader of ours.
    vedieme_relaciu = getsid(0) != 0 && getsid(0) == getpgrp();
    sigprocmask(SIG_SETMASK, nullptr, &maska_volajuceho);
    chytene = true;
    for (std::size_t i = 0; i < signaly.size(); ++i) {
        sigaction(signaly.at(i), nullptr, &povodne_akcie.at(i));
        // A signal the caller chose to ignore stays ignored.
        if (povodne_akcie.at(i).sa_handler != SIG_IGN) {
            chytaj(i);
        }
    }
}

void vrat_signaly()
{
    if (!chytene) {
        return;
    }
    chytene = false;
    for (std::size_t i = 0; i < signaly.size(); ++i) {
        sigaction(signaly.at(i), &povodne_akcie.at(i), nullptr);
    }
}

bool ignorovany(int signal)
{
    return povodne_akcie.at(miesto(signal)).sa_handler == SIG_IGN;
}

void drzime_terminal(bool drzime)
{
    drzany = drzime ? 1 : 0;
    for (std::size_t i = 0; i < signaly.size(); ++i) {
        if (povodne_akcie.at(i).sa_handler != SIG_IGN) {
            chytaj(i);
        }
    }
}

int dalsi_signal()
{
    const auto* prislo =
        std::find_if(poradie.begin(), poradie.end(), [](std::size_t m) { return (prisli & bit(m)) != 0; });
    if (prislo == poradie.end()) {
        return 0;
    }
    prisli = prisli & ~bit(*prislo);
    // SIGSTOP is never caught: it stands for a stop that the system's own action made.
    return *prislo == zastavil_sa_hned ? SIGSTOP : signaly.at(*prislo);
}

bool prisiel_signal()
{
    return prisli != 0;
}

const sigset_t* maska_cakania()
{
    return chytene ? &maska_volajuceho : nullptr;
}

maska::maska(int ako, const sigset_t& signaly) : zmenena(chytene)
{
    if (zmenena) {
        sigprocmask(ako, &signaly, &predtym);
    }
}

maska::~maska()
{
    if (zmenena) {
        sigprocmask(SIG_SETMASK, &predtym, nullptr);
    }
}

bez_signalov::bez_signalov() : maska(SIG_BLOCK, nase()) {}

so_signalmi::so_signalmi() : maska(SIG_SETMASK, maska_volajuceho) {}

so_zastaveniami::so_zastaveniami() : maska(SIG_UNBLOCK, zastavenia()) {}

namespace {

// The signal's default action in place of ours, and the signal let through: what it does now is
// what it would have done without us. Gives back our action, for `nasa_spat`.
struct sigaction predvolena_akcia(int signal)
{
    struct sigaction predvolena = {};
    predvolena.sa_handler = SIG_DFL;
    sigemptyset(&predvolena.sa_mask);
    struct sigaction nasa = {};
    sigaction(signal, &predvolena, &nasa);
    sigset_t len_tento;
    sigemptyset(&len_tento);
    sigaddset(&len_tento, signal);
    sigprocmask(SIG_UNBLOCK, &len_tento, nullptr);
    return nasa;
}

// Ours again, and the signal held back again.
void nasa_spat(int signal, const struct sigaction& nasa)
{
    sigset_t len_tento;
    sigemptyset(&len_tento);
    sigaddset(&len_tento, signal);
    sigprocmask(SIG_BLOCK, &len_tento, nullptr);
    sigaction(signal, &nasa, nullptr);
}

} // namespace

bool zastav_sa(int signal, bool cela_skupina)
{
    if (vedieme_relaciu) {
        return false;
    }
    sigset_t cakajuce;
    // Continued already, as a quick fg can do before we get here: a stop now would wait for a
    // SIGCONT that has come and gone.
    sigpending(&cakajuce);
    if (sigismember(&cakajuce, SIGCONT) == 1) {
        return true;
    }
    const struct sigaction nasa = predvolena_akcia(signal);
    if (cela_skupina) {
        kill(0, signal);
    } else {
        raise(signal);
    }
    nasa_spat(signal, nasa);
    // The SIGCONT that ended the stop waits, held back, for its own handler.
    sigpending(&cakajuce);
    if (sigismember(&cakajuce, SIGCONT) == 1) {
        return true;
    }
    // The kernel dropped the stop. Where it cannot be told whether the shell has the terminal
    // now (a PID namespace's first process), stay as still as a stopped process until continued.
    if (popredie_podla_jadra(STDIN_FILENO) != popredie::neviem) {
        return false;
    }
    sigset_t len_cont;
    sigprocmask(SIG_SETMASK, nullptr, &len_cont);
    sigdelset(&len_cont, SIGCONT);
    sigsuspend(&len_cont);
    return true;
}

void skonci_sa(int signal)
{
    predvolena_akcia(signal);
    raise(signal);
    // cppcheck takes raise for a function that never returns; it does return where the kernel
    // spares the first process of a PID namespace its own signal.
    // cppcheck-suppress unreachableCode
    _exit(128 + signal);
}
