// Every system call and every allocation that the program makes fails in turn, with each cause
// the call can give, through a pipe and on a terminal; one judge decides every run.

#include "priciny.h"
#include "proces.h"
#include "sprava.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

const std::string odpovede = "Chorvatsko\n7\nBratislava\nSplit\n";
const zobrazene ukazane{"Chorvatsko", "7", "Bratislava", "Split"};

// One failure that the library made, as it wrote it down.
struct zasah {
    std::string volanie;
    int fd = -1;
    long n = 0;
    bool po_vyzve = false; // the closing prompt had gone out before it
    std::string ostatok;   // what a write was to write, or how tcsetattr was to change the terminal
};

// How a run ended, through a pipe or on a terminal.
struct koniec {
    int kod = -1;
    int signal = 0;
    bool vyprsal = false;
    beh cez_ruru;          // through a pipe: what went to each stream
    std::string obrazovka; // on a terminal: the screen
    bool terminal_ako_predtym = true;
    bool znacky = false;        // the terminal left marking pastes
    bool klaves = false;        // the key was typed: the program waited for it
    std::optional<zasah> potom; // the call that fails every time once another has, and why
    std::string pricina_potom;
    bool pripraveny = false;   // the library was loaded and armed
    std::vector<zasah> zasahy; // in the order they came
};

std::vector<zasah> precitaj_zaznam(const std::string& cesta, bool& pripraveny)
{
    std::ifstream subor(cesta);
    std::vector<zasah> zasahy;
    pripraveny = false;
    for (std::string riadok; std::getline(subor, riadok);) {
        if (riadok == "pripraveny") {
            pripraveny = true;
            continue;
        }
        std::istringstream polia(riadok);
        zasah z;
        polia >> z.volanie >> z.fd >> z.n >> z.po_vyzve;
        std::getline(polia >> std::ws, z.ostatok);
        zasahy.push_back(z);
    }
    return zasahy;
}

// The library's setting for the program's run, and only for it.
class so_zlyhanim {
public:
    explicit so_zlyhanim(const std::string& zadanie)
        : zaznam(::testing::TempDir() + "zlyhanie_" + std::to_string(getpid()))
    {
        std::remove(zaznam.c_str());
        setenv("LD_PRELOAD", CESTOVKA_ZLYHANIE, 1);
        setenv("CESTOVKA_ZLYHANIE", zadanie.c_str(), 1);
        setenv("CESTOVKA_ZLYHANIE_ZAZNAM", zaznam.c_str(), 1);
    }
    ~so_zlyhanim()
    {
        unsetenv("LD_PRELOAD");
        unsetenv("CESTOVKA_ZLYHANIE");
        unsetenv("CESTOVKA_ZLYHANIE_ZAZNAM");
        std::remove(zaznam.c_str());
    }
    so_zlyhanim(const so_zlyhanim&) = delete;
    so_zlyhanim& operator=(const so_zlyhanim&) = delete;
    so_zlyhanim(so_zlyhanim&&) = delete;
    so_zlyhanim& operator=(so_zlyhanim&&) = delete;

    void dopln(koniec& k) const { k.zasahy = precitaj_zaznam(zaznam, k.pripraveny); }

private:
    std::string zaznam;
};

koniec cez_ruru(const std::string& zadanie)
{
    const so_zlyhanim zlyhanie(zadanie);
    koniec k;
    nastavenia_behu n;
    n.limit = std::chrono::seconds(10);
    k.cez_ruru = spusti(odpovede, n);
    k.kod = k.cez_ruru.kod;
    k.signal = k.cez_ruru.signal;
    k.vyprsal = k.cez_ruru.vyprsal;
    zlyhanie.dopln(k);
    return k;
}

bool konci_na(const std::string& text, const std::string& koniec_textu)
{
    return text.size() >= koniec_textu.size() &&
           text.compare(text.size() - koniec_textu.size(), koniec_textu.size(), koniec_textu) == 0;
}

// Whether the signal waits for the process to take it.
bool cakajuci_signal(pid_t proces, int signal)
{
    std::ifstream stav("/proc/" + std::to_string(proces) + "/status");
    unsigned long long cakajuce = 0;
    for (std::string riadok; std::getline(stav, riadok);) {
        if (riadok.rfind("SigPnd:", 0) == 0 || riadok.rfind("ShdPnd:", 0) == 0) {
            cakajuce |= std::stoull(riadok.substr(7), nullptr, 16);
        }
    }
    return (cakajuce & (1ULL << static_cast<unsigned>(signal - 1))) != 0;
}

// Where the program meets its terminal.
enum class na_com {
    terminal,             // the command of a terminal window of its own
    neblokujuci_terminal, // the same, left non-blocking by another program
    pod_strazcom,         // in a session of its own, its parent the terminal's controller, as setsid -w
    odsunuty,             // the same, and the parent gives the foreground to another job at the wait
};

// Runs the command in a session of its own and ends as it ended, as setsid -w does. On SIGUSR1 it
// gives the terminal's foreground to a job of its own that does nothing, as a shell takes it back.
[[noreturn]] void ako_setsid_w(const std::vector<std::string>& prikaz)
{
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    const pid_t dieta = fork();
    if (dieta == 0) {
        sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
        setsid();
        spusti_prikaz(prikaz);
    }
    const pid_t ina_uloha = fork();
    if (ina_uloha == 0) {
        setpgid(0, 0);
        pause();
        _exit(0);
    }
    setpgid(ina_uloha, ina_uloha);
    int stav = 0;
    while (waitpid(dieta, &stav, WNOHANG) != dieta) {
        const timespec chvila{0, 10000000};
        if (sigtimedwait(&usr1, nullptr, &chvila) == SIGUSR1) {
            tcsetpgrp(STDIN_FILENO, ina_uloha);
        }
    }
    kill(ina_uloha, SIGKILL);
    if (WIFSIGNALED(stav)) {
        signal(WTERMSIG(stav), SIG_DFL);
        raise(WTERMSIG(stav));
    }
    _exit(WIFEXITED(stav) ? WEXITSTATUS(stav) : 1);
}

// The program on a terminal. The replies are typed at once, with the terminal's echo off, so that
// nothing the test types can land among what the program writes. The key comes once the program
// has read every reply and waits for more: "q" in one-key mode, a line in a wait that could not
// take the terminal. With a paste behind the key, the reads and polls that drain it fail in their
// turn too.
koniec na_terminali(const std::string& zadanie, na_com kde, bool s_vlozenim)
{
    const so_zlyhanim zlyhanie(zadanie);
    koniec k;
    const int pani = posix_openpt(O_RDWR | O_NOCTTY);
    if (pani < 0 || grantpt(pani) != 0 || unlockpt(pani) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return k;
    }
    const int sluha = open(ptsname(pani), O_RDWR | O_NOCTTY);
    if (sluha < 0) {
        ADD_FAILURE() << "the pseudo-terminal does not open: " << std::strerror(errno);
        close(pani);
        return k;
    }
    termios predtym{};
    tcgetattr(sluha, &predtym);
    predtym.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(sluha, TCSANOW, &predtym);
    const std::vector<std::string> prikaz = prikaz_programu();
    const pid_t program = fork();
    if (program == 0) {
        setsid();
        ioctl(sluha, TIOCSCTTY, 0);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(sluha, fd);
        }
        close(sluha);
        close(pani);
        if (kde == na_com::neblokujuci_terminal) {
            fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        setenv("TERM", "xterm", 1);
        if (kde == na_com::pod_strazcom || kde == na_com::odsunuty) {
            ako_setsid_w(prikaz);
        }
        spusti_prikaz(prikaz);
    }
    const auto pis = [pani](const std::string& text) {
        return write(pani, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    std::string napisane = odpovede;
    std::replace(napisane.begin(), napisane.end(), '\n', '\r');
    pis(napisane);
    const auto koniec_lehoty = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
    bool klaves = false;
    // Its parent would take a SIGCONT meant for the program.
    bool pokracovanie = kde == na_com::pod_strazcom || kde == na_com::odsunuty;
    int stav = 0;
    bool skoncil = false;
    for (;;) {
        pollfd citany{pani, POLLIN, 0};
        if (poll(&citany, 1, 20) == 1) {
            std::array<char, 4096> blok{};
            const ssize_t n = read(pani, blok.data(), blok.size());
            if (n > 0) {
                k.obrazovka.append(blok.data(), static_cast<std::size_t>(n));
                continue;
            }
        }
        if (skoncil) {
            break;
        }
        skoncil = waitpid(program, &stav, WNOHANG) == program;
        // Every reply read, and the program reads on: it waits for the key, whether its prompt
        // got out or not. A SIGCONT first, as `kill -CONT` sends it, must change nothing there;
        // the key comes once the program has taken it and reads again.
        int necitane = -1;
        const bool caka = !skoncil && !klaves && ioctl(sluha, FIONREAD, &necitane) == 0 && necitane == 0 &&
                          niekto_cita(ptsname(pani));
        if (caka && !pokracovanie) {
            kill(program, SIGCONT);
            pokracovanie = true;
        } else if (caka && kde == na_com::odsunuty) {
            kill(program, SIGUSR1);
            klaves = true;
        } else if (caka && !cakajuci_signal(program, SIGCONT)) {
            termios ted{};
            const bool jeden_klaves = tcgetattr(sluha, &ted) == 0 && (ted.c_lflag & ICANON) == 0;
            pis(!jeden_klaves ? "q\r" : s_vlozenim ? "q" + std::string(100, 'x') : "q");
            klaves = true;
        }
        if (!skoncil && std::chrono::steady_clock::now() > koniec_lehoty) {
            kill(program, SIGKILL);
            waitpid(program, &stav, 0);
            k.vyprsal = true;
            break;
        }
    }
    k.klaves = klaves;
    k.kod = WIFEXITED(stav) ? WEXITSTATUS(stav) : -1;
    k.signal = WIFSIGNALED(stav) ? WTERMSIG(stav) : 0;
    termios potom{};
    k.terminal_ako_predtym = tcgetattr(sluha, &potom) == 0 && rovnake(predtym, potom);
    close(sluha);
    close(pani);
    // The terminal's carriage returns, and its requests to mark pastes, left out.
    std::size_t ziadosti = 0;
    odstran_znacky(k.obrazovka, 0, k.znacky, ziadosti);
    std::string bez_cr;
    std::copy_if(k.obrazovka.begin(), k.obrazovka.end(), std::back_inserter(bez_cr),
                 [](char c) { return c != '\r'; });
    k.obrazovka = bez_cr;
    zlyhanie.dopln(k);
    return k;
}

const std::array<std::string, 4> otazky{"zadaj destinaciu", "zadaj pd", "odkial", "kam"};

// What the user must hear first, for the first failure the library made; nullopt when that
// failure changes nothing the user sees.
std::optional<std::string> co_zlyhalo(const zasah& z)
{
    // A look at /proc that fails tells nothing, and changes nothing.
    if (z.volanie == "open" || (z.volanie == "read" && z.fd > 2)) {
        return std::nullopt;
    }
    if (z.volanie == "read" || z.volanie == "poll" || z.volanie == "sleep") {
        return z.po_vyzve ? "klaves sa nepodarilo precitat" : "odpoved sa nepodarilo precitat";
    }
    if (z.volanie == "write" && z.ostatok == "\x1b[?2004h") {
        return std::nullopt; // the terminal then marks no paste, and the wait does without
    }
    if (z.volanie == "write" && z.ostatok == "\x1b[?2004l") {
        return "terminal sa nepodarilo vratit do povodneho stavu";
    }
    if (z.volanie == "write") {
        const bool otazka = std::find(otazky.begin(), otazky.end(), z.ostatok) != otazky.end();
        return otazka ? "otazku sa nepodarilo vypisat" : "ponuku sa nepodarilo vypisat";
    }
    if (z.volanie == "tcsetattr" && z.ostatok == "vracia") {
        return "terminal sa nepodarilo vratit do povodneho stavu";
    }
    return std::nullopt;
}

// A call cut short or interrupted may be carried on; it may also be said as the failure it is.
bool prechodna(const std::string& pricina)
{
    return pricina == "EINTR" || pricina == "EAGAIN" || pricina == "kratko";
}

// The one judge: status 0 with the whole report, or status 1 with exactly one line that says
// what failed first and the injected cause; never a hang, an abort or a silent 0; at a terminal,
// the terminal as it was, unless it was giving it back that failed.
void posud(const koniec& k, const std::string& pricina, bool na_terminali, const zobrazene& z = ukazane)
{
    ASSERT_FALSE(k.vyprsal) << "hung";
    ASSERT_EQ(k.signal, 0) << "ended by a signal";
    const std::string chyby =
        na_terminali ? k.obrazovka.substr(std::min(k.obrazovka.find("cestovka:"), k.obrazovka.size()))
                     : k.cez_ruru.chyby;
    const std::optional<std::string> prve = k.zasahy.empty() ? std::nullopt : co_zlyhalo(k.zasahy.front());
    // A first failure that changes nothing leaves the calls that fail after it to be said.
    std::optional<std::string> povedane = prve;
    std::string povedana_pricina = pricina;
    if (!prve && k.potom && !k.zasahy.empty()) {
        zasah potom = *k.potom;
        potom.po_vyzve = k.zasahy.front().po_vyzve;
        povedane = co_zlyhalo(potom);
        povedana_pricina = k.pricina_potom;
    }
    // A call cut short or interrupted goes on, and what fails it then is the cause. A request to
    // mark pastes cut short has left the terminal not as it was: its rest failing is a failure to
    // give the terminal back.
    if (k.potom && prechodna(pricina) && !k.zasahy.empty()) {
        if (k.zasahy.front().ostatok == "\x1b[?2004h" && pricina == "kratko") {
            povedane = "terminal sa nepodarilo vratit do povodneho stavu";
        }
        povedana_pricina = povedane ? k.pricina_potom : pricina;
    }
    const bool pamat = !k.zasahy.empty() && k.zasahy.front().volanie == "malloc";
    // The input's own reads and waits go on through one interruption, or a read cut short:
    // signals come now and then, and only a row of them is a failure.
    const bool jedno_na_vstupe = k.zasahy.size() == 1 && !k.potom && prechodna(pricina) &&
                                 (k.zasahy.front().volanie == "read" || k.zasahy.front().volanie == "poll") &&
                                 k.zasahy.front().fd == STDIN_FILENO;
    EXPECT_TRUE(k.kod == 0 || !jedno_na_vstupe)
        << "one interrupted or short read of the input ended the run: " << chyby;
    if (k.kod == 0) {
        EXPECT_TRUE(!prve || prechodna(pricina)) << "a failure ended as a success: " << prve.value_or("");
        EXPECT_EQ(chyby, "");
        if (na_terminali) {
            for (const char* riadok : {"destinacia Chorvatsko nakolko dni: 7\n",
                                       "odkial Bratislava kam : Split\n", "cena spolu"}) {
                EXPECT_NE(k.obrazovka.find(riadok), std::string::npos) << k.obrazovka;
            }
            EXPECT_TRUE(konci_na(k.obrazovka, "klavesu . . .\n")) << k.obrazovka;
            // A failure in telling whose terminal it is (the look at the foreground, at a parent's
            // /proc entry) tells nothing: the wait is still for a key.
            const bool o_terminali =
                !k.zasahy.empty() &&
                (k.zasahy.front().volanie == "ioctl" || k.zasahy.front().volanie == "open" ||
                 (k.zasahy.front().volanie == "read" && k.zasahy.front().fd > 2));
            EXPECT_TRUE(k.klaves || !o_terminali) << "the wait ended before any key: " << k.obrazovka;
            EXPECT_EQ(k.obrazovka.find("Pokracujte"), k.obrazovka.rfind("Pokracujte"))
                << "the prompt shown again, though nothing had stopped the program: " << k.obrazovka;
        } else {
            skontroluj_vystup(k.cez_ruru, z);
        }
    } else {
        ASSERT_EQ(k.kod, 1) << chyby;
        if (pamat) {
            EXPECT_TRUE(chyby == "cestovka: nedostatok pamate\n" ||
                        chyby == "cestovka: odpoved sa nezmestila do pamate\n")
                << chyby;
        } else {
            ASSERT_TRUE(povedane.has_value()) << "a failure that changes nothing ended the run: " << chyby;
            EXPECT_EQ(chyby, "cestovka: " + povedane.value_or("") + ": " +
                                 std::strerror(cislo_priciny(povedana_pricina.c_str())) + "\n");
        }
    }
    const bool vratenie_zlyhalo = povedane == "terminal sa nepodarilo vratit do povodneho stavu";
    EXPECT_TRUE(k.terminal_ako_predtym || vratenie_zlyhalo) << "the terminal was left changed";
    // Once every write to the terminal fails, so does the request to stop marking pastes.
    const bool vystup_zlyhava = k.potom && k.potom->volanie == "write" && k.potom->fd == STDOUT_FILENO;
    EXPECT_TRUE(!k.znacky || vratenie_zlyhalo || vystup_zlyhava) << "the terminal was left marking pastes";
}

// The coverage runtime writes its counts at exit, with allocations of its own that a failed
// malloc or a capped address space fail too, and it crashes on them.
bool pod_meranim_pokrytia()
{
    return std::getenv("CESTOVKA_POKRYTIE") != nullptr;
}

// One call of the program's, the causes it can give, and the calls that fail once it has:
// the first failure must still be what the user hears.
struct druh {
    const char* nazov;
    const char* volanie;
    int fd;
    std::vector<std::string> priciny;
    const char* potom; // every later call of this kind fails too, or nullptr
};

void PrintTo(const druh& d, std::ostream* os)
{
    *os << d.nazov;
}

// The tests that load the library into the program: it traps system calls on x86-64, and only
// in the program built beside the tests, without sanitizers.
class SKniznicou : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || !defined(__x86_64__)
        GTEST_SKIP() << "the library traps system calls on x86-64, and only in a program without sanitizers";
#endif
        if (!spustac().empty() || std::getenv("CESTOVKA_EXE") != nullptr) {
            GTEST_SKIP() << "the library is loaded only into the program built beside the tests";
        }
    }
};

class Interruptions : public SKniznicou {};
class SleepAside : public SKniznicou {};

class Anomaly : public SKniznicou, public ::testing::WithParamInterface<druh> {
protected:
    void SetUp() override
    {
        SKniznicou::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (std::string(GetParam().volanie) == "malloc" && pod_meranim_pokrytia()) {
            GTEST_SKIP() << "the coverage runtime crashes on the allocations failed at exit";
        }
        const std::string volanie = GetParam().volanie;
        if ((volanie == "open" || (volanie == "read" && GetParam().fd > 2)) && pod_meranim_pokrytia()) {
            GTEST_SKIP() << "the coverage runtime opens and reads its counts at exit with the calls failed "
                            "here, and says so on the terminal";
        }
    }

    // Fails the Nth call, for N from 1 until a run meets no failure, at the pipe and the terminal.
    // A sweep that failed no call of its kind tested nothing, and says so.
    static void zamet(const std::string& pricina, const std::string& k_tomu)
    {
        bool zasiahnute = false;
        // Through a pipe, at a terminal, and for the calls that read, at one that another program
        // left non-blocking and with a paste behind the key. The looks at /proc are made only
        // under a parent that controls the terminal.
        const std::string volanie = GetParam().volanie;
        const bool cita = (volanie == "read" && GetParam().fd < 3) || volanie == "poll";
        const bool v_proc = volanie == "open" || (volanie == "read" && GetParam().fd == 3);
        for (const int cesta : {0, 1, 2, 3}) {
            const bool terminal = cesta > 0;
            if ((cesta == 2 && !cita) || (cesta == 3) != v_proc) {
                continue;
            }
            for (long n = 1;; ++n) {
                std::ostringstream zadanie_text;
                zadanie_text << GetParam().volanie << ' ' << GetParam().fd << ' ' << n << ' ' << pricina
                             << k_tomu;
                const std::string zadanie = zadanie_text.str();
                constexpr std::array<const char*, 4> kde{" through a pipe", " at a terminal",
                                                         " at a non-blocking terminal",
                                                         " under a parent that controls the terminal"};
                constexpr std::array<na_com, 4> terminaly{na_com::terminal, na_com::terminal,
                                                          na_com::neblokujuci_terminal, na_com::pod_strazcom};
                SCOPED_TRACE(zadanie + kde.at(static_cast<std::size_t>(cesta)));
                koniec k = terminal
                               ? na_terminali(zadanie, terminaly.at(static_cast<std::size_t>(cesta)), cita)
                               : cez_ruru(zadanie);
                if (k_tomu.find(" potom ") != std::string::npos) {
                    zasah potom;
                    std::string slovo;
                    std::istringstream(k_tomu.substr(1)) >> potom.volanie >> potom.fd >> slovo >>
                        k.pricina_potom;
                    k.potom = potom;
                }
                ASSERT_TRUE(k.pripraveny) << "the library did not arm";
                ASSERT_NO_FATAL_FAILURE(posud(k, pricina, terminal));
                if (k.zasahy.empty()) {
                    break;
                }
                zasiahnute = zasiahnute || k.zasahy.front().volanie == GetParam().volanie;
                ASSERT_LT(n, 200) << "the calls never ran out";
            }
        }
        EXPECT_TRUE(zasiahnute) << GetParam().volanie << " on descriptor " << GetParam().fd
                                << " was never called, or the library took it for another call";
    }
};

TEST_P(Anomaly, EveryRunEndsWithTheWholeReportOrOneLineForTheFirstFailure)
{
    for (const std::string& pricina : GetParam().priciny) {
        zamet(pricina, "");
    }
    // The line that says it must itself get out whole, through an interrupted or a short write.
    const std::string& prva = GetParam().priciny.front();
    zamet(prva, ";write 2 1 EINTR");
    zamet(prva, ";write 2 1 kratko");
    if (GetParam().potom != nullptr) {
        zamet(prva, std::string(";") + GetParam().potom + " potom EBADF");
    }
    // Interrupted every time, with no signal behind it: neither the wait nor the read that
    // follows it may spin for ever.
    if (std::string(GetParam().volanie) == "poll") {
        zamet("EINTR", ";poll 0 potom EINTR");
    }
    if (std::string(GetParam().volanie) == "read" && GetParam().fd == STDIN_FILENO) {
        zamet("EINTR", ";read 0 potom EINTR");
    }
    // A write cut short, and the terminal gone behind it: what got out is no success.
    if (std::string(GetParam().volanie) == "write" && GetParam().fd == STDOUT_FILENO) {
        zamet("kratko", ";write 1 potom EIO");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zlyhania, Anomaly,
    ::testing::Values(
        druh{"ReadOfTheInput", "read", 0, {"EIO", "EBADF", "EINTR", "EAGAIN", "kratko"}, "write 1"},
        druh{"WriteOfTheOutput",
             "write",
             1,
             {"EIO", "ENOSPC", "EFBIG", "EPIPE", "EBADF", "EINTR", "EAGAIN", "kratko"},
             "read 0"},
        druh{"PollOfTheInput", "poll", 0, {"ENOMEM", "EINTR"}, "write 1"},
        druh{"TerminalModesRead", "tcgetattr", 0, {"EIO", "EBADF"}, nullptr},
        druh{"TerminalModesReadOnTheOutput", "tcgetattr", 1, {"EIO", "EBADF"}, nullptr},
        druh{"TerminalModesSet", "tcsetattr", 0, {"EIO", "EINTR"}, nullptr},
        druh{"OtherTerminalControl", "ioctl", 0, {"EIO", "EBADF"}, nullptr},
        druh{"Allocation", "malloc", 0, {"ENOMEM"}, nullptr},
        druh{"OpenOfAParentsProcEntry", "open", 0, {"EACCES", "EMFILE", "ENFILE", "ENOMEM"}, nullptr},
        druh{"ReadOfAParentsProcEntry", "read", 3, {"EIO", "ENOMEM", "EINTR", "EAGAIN", "kratko"}, nullptr}),
    [](const auto& info) { return std::string(info.param.nazov); });

// Signals interrupt a wait now and then, and it goes on: only interruptions in a row, with no time
// run out between, are a failing wait. Here 2,000 come, each one after a poll whose time ran out:
// twice the bound of 1,000 in a row, and never two in a row. Under a parent that controls the
// terminal, where the waits are cut into looks that time out.
TEST_F(Interruptions, ThatTimeOutsSeparateNeverEndTheWait)
{
    const koniec k = na_terminali("poll 0 4000 striedavo", na_com::pod_strazcom, false);
    ASSERT_TRUE(k.pripraveny) << "the library did not arm";
    ASSERT_FALSE(k.zasahy.empty()) << "no poll was interrupted";
    posud(k, "EINTR", true);
    EXPECT_EQ(k.kod, 0) << k.obrazovka;
}

// A sleep that fails, while the program waits aside for the shell to give the terminal back, ends
// the wait with a line that says so: it is never tried again at once, for ever.
TEST_F(SleepAside, ThatFailsEndsTheWaitWithALine)
{
    for (const char* pricina : {"EINVAL", "ENOMEM"}) {
        SCOPED_TRACE(pricina);
        const koniec k = na_terminali(std::string("sleep 0 1 ") + pricina, na_com::odsunuty, false);
        ASSERT_TRUE(k.pripraveny) << "the library did not arm";
        ASSERT_FALSE(k.zasahy.empty()) << "the program never slept aside";
        posud(k, pricina, true);
        EXPECT_EQ(k.kod, 1) << k.obrazovka;
    }
}

// The first look for the parent that keeps the terminal fails: it is unknown only until the wait
// looks again, which finds it, and sees it give the foreground to another job. The sleep aside that
// follows is failed too, so that the run ends with its line rather than waiting aside for good.
TEST_F(SleepAside, FollowsAKeeperFoundOnlyAtALaterLook)
{
    const koniec k = na_terminali("open 0 1 EACCES;sleep 0 1 EINVAL", na_com::odsunuty, false);
    ASSERT_TRUE(k.pripraveny) << "the library did not arm";
    ASSERT_FALSE(k.vyprsal) << "the program never saw the foreground go to another job: " << k.obrazovka;
    ASSERT_EQ(k.zasahy.size(), 2U)
        << "the first look at /proc was not failed, or the program never slept aside";
    EXPECT_EQ(k.zasahy.front().volanie, "open");
    EXPECT_EQ(k.zasahy.back().volanie, "sleep");
    EXPECT_EQ(k.kod, 1) << k.obrazovka;
}

// Whether the program is loaded by the dynamic loader: it has an interpreter to name.
bool ma_zavadzac(const std::string& cesta)
{
    std::error_code chyba;
    std::string obsah(std::filesystem::file_size(cesta, chyba), '\0');
    std::ifstream subor(cesta, std::ios::binary);
    if (chyba || !subor.read(obsah.data(), static_cast<std::streamsize>(obsah.size()))) {
        return false;
    }
    Elf64_Ehdr hlavicka{};
    if (obsah.size() < sizeof hlavicka) {
        return false;
    }
    std::memcpy(&hlavicka, obsah.data(), sizeof hlavicka);
    for (std::size_t i = 0; i < hlavicka.e_phnum; ++i) {
        const std::size_t kde = hlavicka.e_phoff + (i * std::size_t{hlavicka.e_phentsize});
        Elf64_Phdr segment{};
        if (hlavicka.e_ident[EI_CLASS] == ELFCLASS64 && kde + sizeof segment <= obsah.size()) {
            std::memcpy(&segment, &obsah.at(kde), sizeof segment);
            if (segment.p_type == PT_INTERP) {
                return true;
            }
        }
    }
    return false;
}

// The address space capped at every size from the least that the loader can start the program in
// up to one that holds a long first reply: each run meets the judge, as if its allocations failed.
TEST(MemoryCap, EveryCapEndsWithTheWholeReportOrOneLine)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap here";
#endif
    if (!spustac().empty()) {
        GTEST_SKIP() << "a launcher's own address space is capped with the program's";
    }
    if (pod_meranim_pokrytia()) {
        GTEST_SKIP() << "the coverage runtime crashes on the allocations failed at exit";
    }
    if (!ma_zavadzac(prikaz_programu().back())) {
        GTEST_SKIP() << "a static program has no loader to refuse a cap too small to start in: the "
                        "kernel kills it before its first instruction, or its stack finds no room";
    }
    const std::string dlha(300000, 'a');
    const std::string vstup = dlha + "\n7\nBratislava\nSplit\n";
    const auto pod_stropom = [&](std::size_t strop) {
        nastavenia_behu n;
        n.pamat = strop;
        n.limit = std::chrono::seconds(10);
        return spusti(vstup, n);
    };
    // The loader ends with 127 when it cannot map the program: the system's message, not ours.
    std::size_t malo = 0;
    std::size_t dost = std::size_t{1} << 32U;
    while (dost - malo > 4096) {
        const std::size_t stred = (malo + dost) / 2;
        (pod_stropom(stred).kod == 127 ? malo : dost) = stred;
    }
    koniec k;
    k.zasahy.push_back({"malloc", 0, 0, false, ""});
    for (std::size_t strop = dost;; strop += 8192) {
        SCOPED_TRACE("address space capped at " + std::to_string(strop) + " bytes");
        k.cez_ruru = pod_stropom(strop);
        k.kod = k.cez_ruru.kod;
        k.signal = k.cez_ruru.signal;
        k.vyprsal = k.cez_ruru.vyprsal;
        ASSERT_NO_FATAL_FAILURE(posud(k, "ENOMEM", false, {dlha, "7", "Bratislava", "Split"}));
        if (k.kod == 0) {
            break;
        }
        ASSERT_LT(strop - dost, std::size_t{64} << 20U) << "the long reply never fitted";
    }
}

} // namespace
