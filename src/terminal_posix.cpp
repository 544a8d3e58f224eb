#include "terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>

#include <termios.h>
#include <unistd.h>

namespace {

// Where the run stands with the terminal. The handlers move it on; the main line moves it only
// with their signals held back, so that each handler sees one of these and nothing in between.
enum stav_terminalu : std::sig_atomic_t {
    pri_otazke, // a question is on the screen; the terminal is as the user has it
    zastaveny,  // stopped at a question: back in the foreground, it is shown again
    drzime,     // the closing wait holds the terminal in one-key mode
    vrateny,    // the closing wait has given the terminal back: the foreground takes it again
};

// Global because the signal handlers can reach nothing else.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t stav = pri_otazke;
volatile std::sig_atomic_t chyba_vratenia = 0; // errno of the first give-back that failed
volatile std::sig_atomic_t pokracovania = 0;   // how many times the program was continued
volatile std::sig_atomic_t prevzatia = 0;      // how many times the wait has taken the terminal
// What the user was last asked, as it is shown again.
const char* volatile pytane = "";
volatile std::size_t dlzka_pytaneho = 0;
volatile std::sig_atomic_t ukazane = 0; // it has been written whole
termios povodny{};
termios jeden_klaves{};
termios drzany{}; // the one-key mode as the terminal reports it once set
bool vystup_na_terminal = false;
volatile std::sig_atomic_t vyzva_na_riadku = 0; // the closing prompt ends the line the cursor is on
// A group that leads its session (the command of a window of its own) is orphaned: the kernel
// drops its stops, so a stop must change nothing there.
bool vedieme_relaciu = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::array<int, 8> signaly{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
std::array<struct sigaction, signaly.size()> povodne_akcie{};

// What follows, down to the handlers, is async-signal-safe: the handlers call it.

sigset_t vsetky_signaly()
{
    sigset_t s;
    sigemptyset(&s);
    for (const int signal : signaly) {
        sigaddset(&s, signal);
    }
    return s;
}

// The terminal is ours to touch only while our group holds its foreground: once the shell has it
// back, its modes, what was typed for it and its screen are the shell's, whoever of our parents
// stopped first. A terminal that is not our controlling one has no foreground to hold.
bool v_popredi(int fd)
{
    const pid_t popredie = tcgetpgrp(fd);
    return popredie == -1 || popredie == getpgrp();
}

bool ukaz(const char* text, std::size_t dlzka)
{
    return vystup_na_terminal && v_popredi(STDOUT_FILENO) && write(STDOUT_FILENO, text, dlzka) >= 0;
}

// In the foreground, throws away what was typed before, so that only a key pressed after the
// change counts and no rest of a key is left for the shell; then sets the modes at once, which
// keeps the time between the look at the foreground and the change as short as it can be.
// The system's cause, or 0.
int nastav(const termios& rezim, bool v_popredi)
{
    if (v_popredi) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
    while (tcsetattr(STDIN_FILENO, TCSANOW, &rezim) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Every signal but those that a change from the background raises is held back until the
// terminal is marked ours.
bool vezmi()
{
    sigset_t ine = vsetky_signaly();
    sigdelset(&ine, SIGTTOU);
    sigdelset(&ine, SIGCONT);
    sigset_t predtym;
    sigprocmask(SIG_BLOCK, &ine, &predtym);
    const bool vzaty = v_popredi(STDIN_FILENO) && nastav(jeden_klaves, true) == 0;
    if (vzaty) {
        tcgetattr(STDIN_FILENO, &drzany);
        stav = drzime;
        ++prevzatia;
    }
    sigprocmask(SIG_SETMASK, &predtym, nullptr);
    return vzaty;
}

// Whether the terminal still holds the one-key mode as we set it: a shell that has taken it back
// may have set modes of its own, and a stop that no handler sees (SIGSTOP) gives nothing back.
bool v_nasom_rezime()
{
    termios teraz{};
    return tcgetattr(STDIN_FILENO, &teraz) == 0 && teraz.c_iflag == drzany.c_iflag &&
           teraz.c_oflag == drzany.c_oflag && teraz.c_cflag == drzany.c_cflag &&
           teraz.c_lflag == drzany.c_lflag &&
           std::equal(std::begin(teraz.c_cc), std::end(teraz.c_cc), std::begin(drzany.c_cc));
}

// A parent that stops with us (a script, make) lets the shell take the terminal before this runs.
// Modes that the shell has set since stay its own; a shell that sets none (dash) gets the user's.
void vrat()
{
    if (stav != drzime) {
        return;
    }
    stav = vrateny;
    const bool popredie = v_popredi(STDIN_FILENO);
    if (popredie || v_nasom_rezime()) {
        const int chyba = nastav(povodny, popredie);
        if (chyba != 0 && chyba_vratenia == 0) {
            chyba_vratenia = chyba;
        }
    }
}

void chytaj(int signal);

void pokracuj_v_behu()
{
    // Continued in the background, the terminal stays the shell's; a read there stops us again.
    // In the foreground the shell's job lines have taken the screen: ask again, unless the stop
    // came while the question was being written, which then goes on to be written whole.
    const bool pri_cakani = stav == vrateny || (stav == drzime && !v_nasom_rezime());
    if (stav == zastaveny && v_popredi(STDOUT_FILENO)) {
        stav = pri_otazke;
        if (ukazane != 0) {
            ukaz(pytane, dlzka_pytaneho);
            ukaz("\n", 1);
        }
    } else if (pri_cakani && vezmi()) {
        // The prompt's line is still open when no handler saw the stop.
        if (vyzva_na_riadku != 0) {
            ukaz("\n", 1);
        }
        ukaz(pytane, dlzka_pytaneho);
        vyzva_na_riadku = 1;
    }
}

extern "C" void pokracuj(int /*signal*/)
{
    const int ulozene_errno = errno;
    ++pokracovania;
    pokracuj_v_behu();
    errno = ulozene_errno;
}

extern "C" void zastav_sa(int signal)
{
    if (vedieme_relaciu) {
        return;
    }
    const int ulozene_errno = errno;
    if (stav == pri_otazke) {
        stav = zastaveny;
    }
    vrat();
    // The shell's job line begins where the cursor is: not behind the prompt.
    if (vyzva_na_riadku != 0 && ukaz("\n", 1)) {
        vyzva_na_riadku = 0;
    }
    // Continued already, as a quick fg can do before we get here: a stop now would wait for a
    // SIGCONT that has come and gone. The pending one takes over instead.
    sigset_t cakajuce;
    sigpending(&cakajuce);
    if (sigismember(&cakajuce, SIGCONT) == 0) {
        // Stop as the default action would, and carry on from here once continued.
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
        // Continued, or never stopped: the kernel drops the stops of an orphaned group, and no
        // SIGCONT comes then. Carry on as continued either way; a pending SIGCONT finds it done.
        pokracuj_v_behu();
    }
    errno = ulozene_errno;
}

extern "C" void skonci(int signal)
{
    const int ulozene_errno = errno;
    // SA_RESETHAND has put back the default action, so the signal raised again ends the program
    // as it would have without us, once this handler returns; the shell's next line then begins
    // a line of its own.
    vrat();
    if (vyzva_na_riadku != 0) {
        ukaz("\n", 1);
    }
    raise(signal);
    // cppcheck takes raise for a function that never returns; here the signal waits, blocked.
    // cppcheck-suppress unreachableCode
    errno = ulozene_errno;
}

void chytaj(int signal)
{
    struct sigaction akcia {};
    akcia.sa_mask = vsetky_signaly();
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

bool ignorovany(int signal)
{
    const auto i = std::find(signaly.begin(), signaly.end(), signal) - signaly.begin();
    return povodne_akcie.at(static_cast<std::size_t>(i)).sa_handler == SIG_IGN;
}

// Holds the handlers' signals back while the main line changes what they read.
class bez_signalov {
public:
    bez_signalov()
    {
        const sigset_t vsetky = vsetky_signaly();
        sigprocmask(SIG_BLOCK, &vsetky, &predtym);
    }
    ~bez_signalov() { sigprocmask(SIG_SETMASK, &predtym, nullptr); }
    bez_signalov(const bez_signalov&) = delete;
    bez_signalov& operator=(const bez_signalov&) = delete;
    bez_signalov(bez_signalov&&) = delete;
    bez_signalov& operator=(bez_signalov&&) = delete;

private:
    sigset_t predtym{};
};

} // namespace

void sleduj_terminal()
{
    vystup_na_terminal = isatty(STDOUT_FILENO) == 1;
    vedieme_relaciu = getsid(0) == getpgrp();
    for (std::size_t i = 0; i < signaly.size(); ++i) {
        sigaction(signaly.at(i), nullptr, &povodne_akcie.at(i));
        // A signal the caller chose to ignore stays ignored.
        if (povodne_akcie.at(i).sa_handler != SIG_IGN) {
            chytaj(signaly.at(i));
        }
    }
}

void pytame_sa(std::string_view otazka)
{
    const bez_signalov drz;
    pytane = otazka.data();
    dlzka_pytaneho = otazka.size();
    ukazane = 0;
}

void opytali_sme_sa()
{
    ukazane = 1;
}

void zapis_chybu(std::string_view riadok)
{
    while (!riadok.empty()) {
        const ssize_t n = write(STDERR_FILENO, riadok.data(), riadok.size());
        if (n >= 0) {
            riadok.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            return;
        }
    }
}

int prevzatia_terminalu()
{
    return prevzatia;
}

void zahod_napisane()
{
    if (isatty(STDIN_FILENO) == 1 && v_popredi(STDIN_FILENO)) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

bool drz_terminal()
{
    if (tcgetattr(STDIN_FILENO, &povodny) != 0) {
        return false;
    }
    jeden_klaves = povodny;
    jeden_klaves.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    jeden_klaves.c_cc[VMIN] = 1;
    jeden_klaves.c_cc[VTIME] = 0;
    {
        const bez_signalov drz;
        stav = vrateny;
        vyzva_na_riadku = 1;
    }
    // In the background the terminal is the shell's, whatever the parent ignores: stop as a read
    // from there would, until the shell gives us the foreground. A group that no stop reaches
    // (an orphaned one, or one that ignores SIGTTIN) goes on in the background and does not take it.
    for (pid_t popredie = tcgetpgrp(STDIN_FILENO); popredie != -1 && popredie != getpgrp();
         popredie = tcgetpgrp(STDIN_FILENO)) {
        const std::sig_atomic_t predtym = pokracovania;
        if (!ignorovany(SIGTTIN)) {
            kill(0, SIGTTIN);
        }
        if (pokracovania == predtym) {
            return false;
        }
    }
    return stav == drzime || vezmi();
}

int pusti_terminal()
{
    {
        // Nothing can take the terminal again between giving it back and putting back the
        // caller's handlers; whatever came meanwhile meets those.
        const bez_signalov drz;
        vrat();
        stav = pri_otazke;
        for (std::size_t i = 0; i < signaly.size(); ++i) {
            sigaction(signaly.at(i), &povodne_akcie.at(i), nullptr);
        }
    }
    return chyba_vratenia;
}
