// The one wait of the main line: where it lets the signals in, acts on what came, watches the
// ancestor that keeps a terminal not our own, and looks at the input. The owner of the terminal
// (vlastnik_posix.h) does what the wait finds.

#include "cakanie_posix.h"

#include "popredie_posix.h"
#include "signaly_posix.h"
#include "stav_terminalu.h"
#include "vlastnik_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace {

// Nothing tells a program when a shell takes back a terminal that is not its controlling one: a
// look this often is as close as it gets.
constexpr int kazdych_ms = 50;

// How long a row of interruptions may take: a call that fails every time comes back far faster.
constexpr std::chrono::seconds okno_preruseni{1};
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the main line's, across waits
// and reads alike.
int preruseni_v_rade = 0;
std::chrono::steady_clock::time_point prve_v_rade;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Neither read nor polled while the shell has a terminal that an ancestor keeps.
bool bokom()
{
    return druh_vstupu() == terminal_vstupu::cez_predka && bokom(terajsi_stav());
}

// One look at the input, for at most `ms` (-1: no limit), with the signals let in as it begins: a
// poll of nothing while the shell has the terminal, else of the input. As poll: ready, 0 when the
// time is up, or -1 with errno.
int pozri_na_vstup(long long ms)
{
    if (druh_vstupu() == terminal_vstupu::cez_predka && (ms < 0 || ms > kazdych_ms)) {
        ms = kazdych_ms;
    }
    const timespec cas{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Neither read nor polled while the shell has the terminal: the wait is a sleep then.
    const nfds_t kolko = bokom() ? 0 : 1;
    pollfd vstup{STDIN_FILENO, POLLIN, 0};
    const int n = ppoll(&vstup, kolko, ms < 0 ? nullptr : &cas, maska_cakania());
    // A terminal that hung up reads as its end: it is a failure, as it was to a read already
    // waiting when it came.
    if (n > 0 && (vstup.revents & POLLHUP) != 0 && druh_vstupu() != terminal_vstupu::ziadny) {
        errno = EIO;
        return -1;
    }
    return n;
}

enum class z_pozadia { nie, zastavili_sme_sa, nech_cita };

// A question read from the background: stop as the read would, and once continued in the
// foreground, ask again. Where no stop can be had (an orphaned group, SIGTTIN ignored), the read
// says what the system makes of it.
z_pozadia citanie_z_pozadia()
{
    if (druh_vstupu() != terminal_vstupu::vlastny || !pri_otazke(terajsi_stav()) ||
        popredie_podla_jadra(STDIN_FILENO) != popredie::cudzie) {
        return z_pozadia::nie;
    }
    if (ignorovany(SIGTTIN)) {
        return z_pozadia::nech_cita;
    }
    nastane(udalost::citanie_v_pozadi);
    return bokom(terajsi_stav()) ? z_pozadia::zastavili_sme_sa : z_pozadia::nech_cita;
}

enum class strazca {
    drzi,   // nothing changed: the input, if ready, is ours to read
    zmena,  // the terminal changed hands: what is ready may be the shell's, and is looked at again
    zmizol, // the ancestor is gone: the terminal has hung up on us as far as the user can tell
};

// A terminal that an ancestor controls is ours while that ancestor's group holds its foreground.
strazca sleduj_strazcu()
{
    if (druh_vstupu() != terminal_vstupu::cez_predka) {
        return strazca::drzi;
    }
    hladaj_strazcu_znova();
    switch (kto_ma_popredie(druh_vstupu(), STDIN_FILENO)) {
    case popredie::nikoho:
        if (!ignorovany(SIGHUP)) {
            nastane(udalost::koniec_signalom, SIGHUP);
        }
        nastane(udalost::koniec_cakania);
        return strazca::zmizol;
    case popredie::cudzie:
        return nastane(udalost::stratene) ? strazca::zmena : strazca::drzi;
    case popredie::nase:
        return nastane(udalost::v_popredi) ? strazca::zmena : strazca::drzi;
    case popredie::neviem:
        break;
    }
    return strazca::drzi;
}

} // namespace

bool dalsie_prerusenie()
{
    const auto teraz = std::chrono::steady_clock::now();
    if (preruseni_v_rade == 0 || teraz - prve_v_rade > okno_preruseni) {
        preruseni_v_rade = 0;
        prve_v_rade = teraz;
    }
    return ++preruseni_v_rade <= najviac_preruseni;
}

void nic_neprerusilo()
{
    preruseni_v_rade = 0;
}

po_cakani pockaj_na_vstup(int ms)
{
    using hodiny = std::chrono::steady_clock;
    const auto koniec = ms < 0 ? hodiny::time_point::max() : hodiny::now() + std::chrono::milliseconds(ms);
    const bez_signalov drz;
    // A poll that finds input ready leaves a signal that came meanwhile waiting: it is acted on
    // first, and the input looked at again. So is an ancestor that keeps the terminal: what is
    // typed once a shell has the terminal back, or once that ancestor is gone, is the shell's.
    bool pripraveny = false;
    for (;;) {
        const bool prislo = spracuj_signaly();
        const strazca s = sleduj_strazcu();
        if (s == strazca::zmizol) {
            errno = EIO;
            return po_cakani::zlyhal;
        }
        if (vzali_sme_znova()) {
            return po_cakani::prevzaty;
        }
        if (!prislo && s == strazca::drzi && pripraveny) {
            return po_cakani::pripraveny;
        }
        pripraveny = false;
        switch (citanie_z_pozadia()) {
        case z_pozadia::nie:
            break;
        case z_pozadia::zastavili_sme_sa:
            continue;
        case z_pozadia::nech_cita:
            return po_cakani::pripraveny;
        }
        const long long zostava =
            ms < 0
                ? -1
                : std::max<long long>(
                      std::chrono::duration_cast<std::chrono::milliseconds>(koniec - hodiny::now()).count(),
                      0);
        const int n = pozri_na_vstup(zostava);
        // What came while a handler ran, or while a poll that found input ready returned, is
        // still held back: it meets its handler before anything is decided.
        if (n != 0) {
            const so_signalmi prijmi;
        }
        if (n > 0) {
            pripraveny = true;
        } else if (n == 0) {
            // Only the looks at a terminal that an ancestor controls cut the time into pieces.
            if (ms >= 0 && (druh_vstupu() != terminal_vstupu::cez_predka || hodiny::now() >= koniec)) {
                return po_cakani::cas;
            }
            nic_neprerusilo();
        } else if (errno != EINTR || !dalsie_prerusenie()) {
            return po_cakani::zlyhal;
        }
    }
}
