#include "terminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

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
termios drzany{};                               // the one-key mode as the terminal reports it once set
volatile std::sig_atomic_t vyzva_na_riadku = 0; // the closing prompt ends the line the cursor is on
// A group that leads its session (the command of a window of its own) is orphaned: the kernel
// drops its stops, so a stop must change nothing there.
bool vedieme_relaciu = false;
// Where the terminal that we read is shown: standard output when that is a terminal, else the
// terminal itself, for a prompt shown again while the output goes into a pipe.
int obrazovka = -1;
bool znacky_vlozenia = false; // we ask the terminal to mark a paste while the wait holds it
// The terminal marks pastes at our asking, and the modes given back with that request still owed.
volatile std::sig_atomic_t znacky_zapnute = 0;
volatile std::sig_atomic_t znacky_dlzne = 0;
// The nearest ancestor whose controlling terminal is the one we read, when that is not our own:
// its group holds the terminal's foreground while the user means us (see `v_popredi`).
pid_t strazca = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

// Bracketed paste, as ECMA-48's private modes ask for it: the terminal sends ESC [ 200 ~ before a
// paste and ESC [ 201 ~ after it. A terminal that does not know the mode ignores the request.
constexpr std::string_view znacky_zapni = "\x1b[?2004h";
constexpr std::string_view znacky_vypni = "\x1b[?2004l";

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

// What /proc says of a process: its group, its controlling terminal (as the kernel numbers a
// device) and that terminal's foreground group. False when the process is gone.
struct o_procese {
    long skupina = 0;
    long terminal = 0;
    long popredie = 0;
    long rodic = 0;
};

bool precitaj_proces(pid_t pid, o_procese& p)
{
    // "/proc/PID/stat", put together without allocating: a handler may ask.
    std::array<char, 32> cesta{'/', 'p', 'r', 'o', 'c', '/'};
    std::size_t i = 6;
    auto zvysok = static_cast<unsigned long>(pid);
    for (unsigned long rad = 1; rad <= zvysok / 10; rad *= 10) {
        ++i;
    }
    const std::size_t za_cislom = i + 1;
    do {
        cesta.at(i--) = static_cast<char>('0' + zvysok % 10);
        zvysok /= 10;
    } while (zvysok != 0);
    constexpr std::string_view za = "/stat";
    std::copy(za.begin(), za.end(), cesta.begin() + static_cast<std::ptrdiff_t>(za_cislom));
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open is variadic in the C interface.
    const int fd = open(cesta.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 512> stat{};
    const ssize_t dlzka = read(fd, stat.data(), stat.size());
    close(fd);
    const std::string_view text(stat.data(), static_cast<std::size_t>(std::max<ssize_t>(dlzka, 0)));
    // The command's name, in parentheses, may hold anything: the fields begin after the last ')'.
    std::size_t znak = text.rfind(')');
    if (znak == std::string_view::npos) {
        return false;
    }
    // State, parent, group, session, terminal, its foreground group.
    std::array<long, 6> polia{};
    for (long& pole : polia) {
        znak = text.find(' ', znak);
        znak = text.find_first_not_of(' ', znak);
        if (znak == std::string_view::npos) {
            return false;
        }
        const bool zaporne = text[znak] == '-';
        for (znak += zaporne ? 1 : 0; znak < text.size() && text[znak] >= '0' && text[znak] <= '9'; ++znak) {
            pole = pole * 10 + (text[znak] - '0');
        }
        pole = zaporne ? -pole : pole;
    }
    p.rodic = polia[1];
    p.skupina = polia[2];
    p.terminal = polia[4];
    p.popredie = polia[5];
    return true;
}

// Standard input's terminal as /proc numbers a controlling terminal, or 0.
long cislo_terminalu()
{
    struct stat o {};
    if (fstat(STDIN_FILENO, &o) != 0) {
        return 0;
    }
    const auto hlavne = static_cast<long>(major(o.st_rdev));
    const auto vedlajsie = static_cast<long>(minor(o.st_rdev));
    return (hlavne << 8U) | (vedlajsie & 0xff) | ((vedlajsie & ~0xffL) << 12U);
}

// The terminal is ours to touch only while our group holds its foreground: once the shell has it
// back, its modes, what was typed for it and its screen are the shell's, whoever of our parents
// stopped first. A terminal that is not our controlling one has no foreground for us to hold: a
// parent that made a session of its own for us (setsid, su -c) has it, and the terminal is ours
// while that parent's group holds it. With no such ancestor, nothing tells.
bool v_popredi(int fd)
{
    const pid_t popredie = tcgetpgrp(fd);
    if (popredie != -1) {
        return popredie == getpgrp();
    }
    o_procese p;
    return strazca == 0 || (precitaj_proces(strazca, p) && p.popredie == p.skupina);
}

// Writes to the terminal whole, through an interrupted or a short write. The system's cause of a
// write that failed, else 0.
int napis_cele(std::string_view text)
{
    while (obrazovka >= 0 && !text.empty()) {
        const ssize_t n = write(obrazovka, text.data(), text.size());
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

bool napis(std::string_view text)
{
    return obrazovka >= 0 && napis_cele(text) == 0;
}

// Asks the terminal to stop marking pastes, when giving the modes back left that owed: a terminal
// left marking them is not as the user had it.
void vypni_znacky()
{
    if (znacky_dlzne != 0) {
        znacky_dlzne = 0;
        znacky_zapnute = 0;
        const int chyba = napis_cele(znacky_vypni);
        if (chyba != 0 && chyba_vratenia == 0) {
            chyba_vratenia = chyba;
        }
    }
}

// Shows what the user was asked, while the terminal is ours to write to.
bool ukaz(std::string_view text)
{
    return obrazovka >= 0 && v_popredi(obrazovka) && napis(text);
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
    bool vzaty = v_popredi(STDIN_FILENO) && nastav(jeden_klaves, true) == 0;
    // Without the modes as the terminal holds them, no later look can tell whether they are still
    // ours: a take that cannot read them back is no take.
    if (vzaty && tcgetattr(STDIN_FILENO, &drzany) != 0) {
        nastav(povodny, false);
        vzaty = false;
    }
    if (vzaty) {
        stav = drzime;
        ++prevzatia;
        if (znacky_vlozenia && ukaz(znacky_zapni)) {
            znacky_zapnute = 1;
        }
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
        // The marks go with the modes: both are still ours to give back. The request is written
        // apart, where a write held up by Ctrl-S cannot keep the signals back.
        znacky_dlzne = znacky_zapnute;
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
            ukaz({pytane, dlzka_pytaneho});
            ukaz("\n");
        }
    } else if (pri_cakani && vezmi()) {
        // The prompt's line is still open when no handler saw the stop.
        if (vyzva_na_riadku != 0) {
            ukaz("\n");
        }
        ukaz({pytane, dlzka_pytaneho});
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
    vypni_znacky();
    // The shell's job line begins where the cursor is: not behind the prompt.
    if (vyzva_na_riadku != 0 && ukaz("\n")) {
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
    vypni_znacky();
    if (vyzva_na_riadku != 0) {
        ukaz("\n");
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

// The nearest ancestor whose controlling terminal is the one we read, or 0.
pid_t najdi_strazcu()
{
    const long terminal = cislo_terminalu();
    o_procese p;
    for (pid_t predok = getppid(); predok > 1 && precitaj_proces(predok, p);
         predok = static_cast<pid_t>(p.rodic)) {
        if (p.terminal == terminal && terminal != 0) {
            return predok;
        }
    }
    return 0;
}

// A terminal that is not our controlling one: no hangup reaches us when the session that has it
// ends, and no stop when the shell takes it back. The parent's end stands in for the hangup.
void strez_cudzi_terminal()
{
    if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != -1) {
        return;
    }
    strazca = najdi_strazcu();
#if defined(__linux__)
    const pid_t rodic = getppid();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): prctl is variadic in the C interface.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != rodic) {
        raise(SIGHUP); // gone already, before it could be watched
    }
#endif
}

// Whether to ask the terminal to mark a paste. As readline does, any terminal but a dumb one is
// asked (one that does not know the mode ignores it), when the screen we write it to is the
// terminal we read.
bool ziadat_znacky()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
    const char* typ = std::getenv("TERM");
    struct stat vstup {};
    struct stat vystup {};
    return typ != nullptr && *typ != '\0' && std::string_view(typ) != "dumb" && obrazovka >= 0 &&
           fstat(STDIN_FILENO, &vstup) == 0 && fstat(obrazovka, &vystup) == 0 &&
           vstup.st_rdev == vystup.st_rdev;
}

} // namespace

void sleduj_terminal()
{
    obrazovka = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : isatty(STDIN_FILENO) == 1 ? STDIN_FILENO : -1;
    vedieme_relaciu = getsid(0) == getpgrp();
    for (std::size_t i = 0; i < signaly.size(); ++i) {
        sigaction(signaly.at(i), nullptr, &povodne_akcie.at(i));
        // A signal the caller chose to ignore stays ignored.
        if (povodne_akcie.at(i).sa_handler != SIG_IGN) {
            chytaj(signaly.at(i));
        }
    }
    strez_cudzi_terminal();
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

bool vlozenie_oznacene()
{
    return znacky_vlozenia;
}

int pockaj_na_vstup()
{
    if (strazca == 0) {
        return 0;
    }
    // A terminal that is not our controlling one: the shell may take it back with no stop of ours,
    // so look who holds it while waiting for input. Nothing tells a program when that happens; a
    // look every 50 ms is as close as it gets.
    constexpr int kazdych_ms = 50;
    int prerusenia = 0;
    for (;;) {
        o_procese p;
        if (!precitaj_proces(strazca, p)) {
            raise(SIGHUP); // the one who started us is gone, as at a hangup
        }
        if (v_popredi(STDIN_FILENO)) {
            pollfd vstup{STDIN_FILENO, POLLIN, 0};
            const int n = poll(&vstup, 1, kazdych_ms);
            if (n > 0) {
                return 0;
            }
            if (n < 0 && (errno != EINTR || ++prerusenia > najviac_preruseni)) {
                return errno;
            }
            continue;
        }
        {
            const bez_signalov drz;
            if (stav == pri_otazke) {
                stav = zastaveny;
            }
            vrat();
        }
        vypni_znacky();
        while (precitaj_proces(strazca, p) && !v_popredi(STDIN_FILENO)) {
            const timespec chvila{0, kazdych_ms * 1000000L};
            nanosleep(&chvila, nullptr);
        }
        const bez_signalov drz;
        pokracuj_v_behu();
    }
}

bool drz_terminal()
{
    if (tcgetattr(STDIN_FILENO, &povodny) != 0) {
        return false;
    }
    znacky_vlozenia = ziadat_znacky();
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
    if (stav == drzime || vezmi()) {
        return true;
    }
    // Not taken: the wait reads a line, and a stop shows its prompt again as it shows a question.
    const bez_signalov drz;
    stav = pri_otazke;
    return false;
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
    vypni_znacky();
    return chyba_vratenia;
}
