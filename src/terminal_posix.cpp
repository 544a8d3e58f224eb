// The one owner of the terminal. It alone changes the terminal and the run's state, on the main
// line: in the calls around the wait, and in the wait itself (cakanie_posix.cpp) through
// vlastnik_posix.h. The signal handlers only record what came (signaly_posix.h), and who holds
// the foreground is popredie_posix.h's to say.

#include "terminal.h"

#include "popredie_posix.h"
#include "signaly_posix.h"
#include "stav_terminalu.h"
#include "vlastnik_posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bracketed paste, as ECMA-48's private modes ask for it: the terminal sends ESC [ 200 ~ before a
// paste and ESC [ 201 ~ after it. A terminal that does not know the mode ignores the request.
constexpr std::string_view znacky_zapni = "\x1b[?2004h";
constexpr std::string_view znacky_vypni = "\x1b[?2004l";

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): the run's one terminal.
struct {
    stav s = stav::pri_otazke;
    terminal_vstupu druh = terminal_vstupu::ziadny;
    // Where the terminal that we read is shown: standard output when that is a terminal, else the
    // terminal itself, for a prompt shown again while the output goes into a pipe.
    int obrazovka = -1;
    // What the user was last asked, as it is shown again, whether it ends its line, and whether
    // it has been written whole.
    std::string_view pytane;
    bool pytane_konci_riadok = true;
    bool ukazane = false;
    bool riadok_otvoreny = false; // the cursor stands behind the closing prompt
    termios povodny{};
    termios jeden_klaves{};
    termios drzany{}; // the one-key mode as the terminal reports it once set
    bool ziadat_znacky = false;
    bool znacky_zapnute = false; // asked for, and not yet asked off
    int chyba_vratenia = 0;      // errno of the first give-back that failed
    bool vzali_znova = false;    // taken again since the wait last asked
} t;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Writes all of `text`, through interrupted and short writes. Where the terminal is held, a signal
// that interrupts it cuts it short, so that output held by Ctrl-S keeps no signal waiting.
// `zapisane` counts what went out.
int zapis_cele(int fd, std::string_view text, std::size_t* zapisane = nullptr)
{
    const std::size_t cele = text.size();
    const auto spocitaj = [&] {
        if (zapisane != nullptr) {
            *zapisane = cele - text.size();
        }
    };
    while (fd >= 0 && !text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR || prisiel_signal()) {
            spocitaj();
            return errno;
        }
    }
    spocitaj();
    return 0;
}

// Whether the screen takes output now: a signal that stops or ends the program does not wait on
// output that the user holds with Ctrl-S, as it would not without us.
bool berie_hned()
{
    pollfd obrazovka{t.obrazovka, POLLOUT, 0};
    const timespec hned{};
    return ppoll(&obrazovka, 1, &hned, nullptr) == 1 && (obrazovka.revents & POLLOUT) != 0;
}

// What the screen takes now is written with the signals held back where the caller holds them,
// so that none that comes meanwhile (a second one that ends the program, as timeout sends it)
// cuts it short. Output that the user holds with Ctrl-S lets them in while it waits.
int napis(std::string_view text, std::size_t* zapisane = nullptr)
{
    if (berie_hned()) {
        return zapis_cele(t.obrazovka, text, zapisane);
    }
    const so_signalmi pocas_zapisu;
    return zapis_cele(t.obrazovka, text, zapisane);
}

// Whether the terminal is ours to touch: our group holds its foreground, or a look that failed
// leaves it as it was when we took it. Once a shell holds it, or the ancestor that kept it for us
// is gone, it is the shell's: its modes, its screen and what is typed for it.
bool nas(popredie p)
{
    return p == popredie::nase || p == popredie::neviem;
}

// The screen is ours to write to while the terminal is ours.
bool smieme_ukazat()
{
    return t.obrazovka >= 0 && nas(kto_ma_popredie(t.druh, t.obrazovka));
}

// Sets the modes; in the foreground, throws away what was typed before, so that only a key
// pressed after the change counts and no rest of a key is left for the shell. The system's
// cause, or 0.
int nastav(const termios& rezim, bool zahod)
{
    if (zahod) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    while (tcsetattr(STDIN_FILENO, TCSANOW, &rezim) != 0) {
        if (errno != EINTR || prisiel_signal()) {
            return errno;
        }
    }
    return 0;
}

void chyba_pri_vrateni(int chyba)
{
    if (chyba != 0 && t.chyba_vratenia == 0) {
        t.chyba_vratenia = chyba;
    }
}

// Whether the terminal still holds the one-key mode as we set it: a shell that has taken it back
// may have set modes of its own, and a stop that no handler sees (SIGSTOP) gives nothing back.
// A look that fails tells nothing: `ak_nevieme` stands then.
bool v_nasom_rezime(bool ak_nevieme)
{
    termios teraz{};
    if (tcgetattr(STDIN_FILENO, &teraz) != 0) {
        return ak_nevieme;
    }
    return teraz.c_iflag == t.drzany.c_iflag && teraz.c_oflag == t.drzany.c_oflag &&
           teraz.c_cflag == t.drzany.c_cflag && teraz.c_lflag == t.drzany.c_lflag &&
           std::equal(std::begin(teraz.c_cc), std::end(teraz.c_cc), std::begin(t.drzany.c_cc));
}

bool vezmi()
{
    if (kto_ma_popredie(t.druh, STDIN_FILENO) == popredie::cudzie) {
        return false;
    }
    int chyba = 0;
    {
        // From the background, the kernel answers a change with a stop, which a handler carries
        // out at once: nothing is held yet.
        const so_zastaveniami mozu_zastavit;
        chyba = nastav(t.jeden_klaves, true);
    }
    if (chyba != 0) {
        return false;
    }
    // Without the modes as the terminal holds them, no later look can tell whether they are still
    // ours: a take that cannot read them back is no take.
    if (tcgetattr(STDIN_FILENO, &t.drzany) != 0) {
        return false;
    }
    drzime_terminal(true);
    t.vzali_znova = true;
    if (t.ziadat_znacky) {
        // Asked for once any of the request has gone out; a request cut short leaves the terminal
        // not as it was, and is asked off all the same.
        std::size_t zapisane = 0;
        const int zlyhalo = napis(znacky_zapni, &zapisane);
        t.znacky_zapnute = zapisane > 0;
        if (zapisane > 0 && zlyhalo != EINTR) {
            chyba_pri_vrateni(zlyhalo);
        }
    }
    return true;
}

// A parent that stops with us (a script, make) lets the shell take the terminal before this runs,
// after a SIGSTOP it has taken it before we are continued, and a shell has it back as soon as the
// ancestor that kept it for us is gone. A shell that has set modes of its own since has taken the
// terminal whole, the marking of pastes too, which its own line editor asks for as it pleases;
// what is typed for it stays. One that sets none (dash) gets the user's modes, and our request to
// mark pastes is asked off: only we asked for it.
// `pre_signal`: for a signal that stops or ends the program, which held output must not keep
// waiting; the marks then stay owed.
void vrat(bool pre_signal)
{
    const bool nase = nas(kto_ma_popredie(t.druh, STDIN_FILENO));
    if (!nase && !v_nasom_rezime(false)) {
        t.znacky_zapnute = false;
    } else {
        chyba_pri_vrateni(nastav(t.povodny, nase));
    }
    drzime_terminal(false);
    if (t.znacky_zapnute && (!pre_signal || berie_hned())) {
        t.znacky_zapnute = false;
        chyba_pri_vrateni(napis(znacky_vypni));
    }
}

// The shell's next line begins where the cursor is: not behind the prompt.
void ukonci_riadok(bool pre_signal)
{
    if (t.riadok_otvoreny && smieme_ukazat() && (!pre_signal || berie_hned()) && napis("\n") == 0) {
        t.riadok_otvoreny = false;
    }
}

// What the user was last asked, again, beginning a line of its own: a question with its line end,
// for the reply to begin a line too, and the prompt without, the key read behind it.
void ukaz()
{
    if (!t.ukazane || !smieme_ukazat()) {
        return;
    }
    if (t.riadok_otvoreny && napis("\n") == 0) {
        t.riadok_otvoreny = false;
    }
    if (napis(t.pytane) != 0) {
        return;
    }
    if (t.pytane_konci_riadok) {
        napis("\n");
    } else {
        t.riadok_otvoreny = true;
    }
}

// Stops as the signal would, or, where the stop is ours to make as a read from the background
// would (`signal` 0), stops the whole group as the kernel does then. Continued, the SIGCONT
// that came says the rest; a stop that the kernel dropped is an event of its own.
std::optional<udalost> zastav(int signal)
{
    if (zastav_sa(signal != 0 ? signal : SIGTTIN, signal == 0)) {
        return std::nullopt;
    }
    return kto_ma_popredie(t.druh, STDIN_FILENO) == popredie::cudzie ? udalost::odmietnute
                                                                     : udalost::v_popredi;
}

} // namespace

stav terajsi_stav()
{
    return t.s;
}

terminal_vstupu druh_vstupu()
{
    return t.druh;
}

bool nastane(udalost u, int signal)
{
    bool pohlo = false;
    for (std::optional<udalost> dalsia = u; dalsia.has_value();) {
        const prechod p = po_udalosti(t.s, *dalsia);
        dalsia.reset();
        pohlo = pohlo || p.novy != t.s || p.akcie != 0;
        t.s = p.novy;
        const bool pre_signal = (p.akcie & (akcia::skonci | akcia::zastav)) != 0;
        if ((p.akcie & akcia::vrat) != 0) {
            vrat(pre_signal);
        }
        if ((p.akcie & akcia::novy_riadok) != 0) {
            ukonci_riadok(pre_signal);
        }
        if ((p.akcie & akcia::skonci) != 0) {
            skonci_sa(signal);
        }
        if ((p.akcie & akcia::zastav) != 0) {
            dalsia = zastav(signal);
            continue;
        }
        if ((p.akcie & akcia::vezmi) != 0 && !vezmi()) {
            dalsia = udalost::odmietnute;
        }
        if ((p.akcie & akcia::ukaz) != 0) {
            ukaz();
        }
    }
    return pohlo;
}

namespace {

udalost po_pokracovani()
{
    const int kde = caka(t.s) || t.obrazovka < 0 ? STDIN_FILENO : t.obrazovka;
    if (kto_ma_popredie(t.druh, kde) == popredie::cudzie) {
        return udalost::v_pozadi;
    }
    return drzany(t.s) && !v_nasom_rezime(true) ? udalost::rezim_zmeneny : udalost::v_popredi;
}

} // namespace

bool spracuj_signaly()
{
    bool prislo = false;
    for (int signal = dalsi_signal(); signal != 0; signal = dalsi_signal()) {
        prislo = true;
        if (signal == SIGCONT) {
            nastane(po_pokracovani());
        } else if (signal == SIGSTOP) {
            nastane(udalost::zastavil_sa);
        } else if (signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU) {
            nastane(udalost::zastavenie, signal);
        } else {
            nastane(udalost::koniec_signalom, signal);
        }
    }
    return prislo;
}

namespace {

// Whether to ask the terminal to mark a paste. As readline does, any terminal but a dumb one is
// asked (one that does not know the mode ignores it), when the screen we write it to is the
// terminal we read. Not one that a shell can take back with no word to us: it would be left
// marking pastes for that shell, or have the shell's own marks turned off.
bool ziadat_znacky()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
    const char* typ = std::getenv("TERM");
    struct stat vstup = {};
    struct stat vystup = {};
    return t.druh != terminal_vstupu::cez_predka && typ != nullptr && *typ != '\0' &&
           std::string_view(typ) != "dumb" && t.obrazovka >= 0 && fstat(STDIN_FILENO, &vstup) == 0 &&
           fstat(t.obrazovka, &vystup) == 0 && vstup.st_rdev == vystup.st_rdev;
}

} // namespace

void sleduj_terminal()
{
    t.obrazovka = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1;
    t.druh = zisti_terminal_vstupu();
    // With no terminal to give back or to show a prompt on again (a terminal read is a screen
    // too), a signal has nothing of ours to wait for: the caller's actions stand.
    if (t.obrazovka >= 0) {
        chytaj_signaly();
    }
}

void pytame_sa(std::string_view otazka, bool konci_riadok)
{
    const bez_signalov drz;
    spracuj_signaly();
    t.pytane = otazka;
    t.pytane_konci_riadok = konci_riadok;
    t.ukazane = false;
    nastane(udalost::otazka);
}

void opytali_sme_sa()
{
    const bez_signalov drz;
    // A stop while it was being written: it went on to be written whole, and stands as it is.
    spracuj_signaly();
    t.ukazane = true;
    // The prompt leaves the cursor behind it: a stop from now on ends its line first.
    t.riadok_otvoreny = !t.pytane_konci_riadok;
}

void zapis_chybu(std::string_view riadok)
{
    zapis_cele(STDERR_FILENO, riadok);
}

bool vzali_sme_znova()
{
    return std::exchange(t.vzali_znova, false);
}

void zahod_napisane()
{
    if (t.druh != terminal_vstupu::ziadny && kto_ma_popredie(t.druh, STDIN_FILENO) == popredie::nase) {
        const so_zastaveniami mozu_zastavit;
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

bool vlozenie_oznacene()
{
    return t.znacky_zapnute;
}

cakanie_na drz_terminal()
{
    if (t.druh == terminal_vstupu::ziadny) {
        return cakanie_na::bajt;
    }
    // The shell that reads this terminal beside us has had its prompt back since we started:
    // anything typed now is meant for it.
    if (t.druh == terminal_vstupu::cudzi) {
        return cakanie_na::nic;
    }
    // No stop of the job that keeps this terminal reaches us, and who holds it cannot be seen: the
    // wait never holds it, and reads a line in the user's own modes.
    if (t.druh == terminal_vstupu::za_obzorom) {
        return cakanie_na::riadok;
    }
    if (tcgetattr(STDIN_FILENO, &t.povodny) != 0) {
        return cakanie_na::riadok;
    }
    t.ziadat_znacky = ziadat_znacky();
    t.jeden_klaves = t.povodny;
    t.jeden_klaves.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.jeden_klaves.c_cc[VMIN] = 1;
    t.jeden_klaves.c_cc[VTIME] = 0;
    const bez_signalov drz;
    spracuj_signaly();
    // In the background the terminal is the shell's, whatever the parent ignores: stop as a read
    // from there would, until the shell gives us the foreground. A group that no stop reaches
    // (an orphaned one, or one that ignores SIGTTIN) goes on in the background and does not take it.
    if (kto_ma_popredie(t.druh, STDIN_FILENO) == popredie::cudzie) {
        nastane(ignorovany(SIGTTIN) ? udalost::odmietnute : udalost::cakanie_v_pozadi);
    } else {
        nastane(udalost::cakanie);
    }
    // The take that begins the wait is no take again: nothing of a key has come yet.
    t.vzali_znova = false;
    return caka(t.s) ? cakanie_na::klaves : cakanie_na::riadok;
}

int pusti_terminal()
{
    const bez_signalov drz;
    nastane(udalost::koniec_cakania);
    vrat_signaly();
    // What came after the last look meets the caller's own actions, as it would have without us.
    for (int signal = dalsi_signal(); signal != 0; signal = dalsi_signal()) {
        if (signal != SIGCONT && signal != SIGSTOP) {
            raise(signal);
        }
    }
    return t.chyba_vratenia;
}
