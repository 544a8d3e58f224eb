// The closing wait at a real terminal: the program runs on a pseudo-terminal of its own.

#include "proces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string vyzva = "Pokracujte stlacenim lubovolneho klavesu . . .";

bool rovnake(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (na_windows()) {
            GTEST_SKIP() << "the Windows build pauses through its command processor, not a POSIX terminal";
        }
        ASSERT_EQ(openpty(&pani, &sluha, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(sluha, &na_zaciatku), 0);
        ASSERT_EQ(pipe2(rura.data(), O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(prikazy.data(), O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(hlasenia.data(), O_CLOEXEC), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            zaloz_relaciu();
            if (ako_uloha) {
                ved_ulohu();
            }
            spusti_na_terminali();
        }
        for (int* fd : {&rura.at(1), &prikazy.at(0), &hlasenia.at(1)}) {
            zatvor(*fd);
        }
        if (!vystup_do_rury) {
            zatvor(rura[0]);
        }
        if (ako_uloha) {
            program = hlasenie();
            ASSERT_GT(program, 0) << "the job did not start";
        }
    }

    void TearDown() override
    {
        if (program > 0) {
            kill(-program, SIGKILL);
        }
        if (pid > 0 && !skoncil) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int* fd : {&pani, &sluha, &rura.at(0), &prikazy.at(1), &hlasenia.at(0)}) {
            zatvor(*fd);
        }
    }

    static void zatvor(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    // What the program meets; a fixture sets it before the program starts.
    bool vystup_do_rury = false;  // standard output goes to a pipe, as in `cestovka | tee ponuka.txt`
    bool ignoruje_sigint = false; // the parent ignores SIGINT
    bool ako_uloha = false;       // a job-control shell runs it as a job of its own

    // A session of its own with the pseudo-terminal as its controlling terminal, as a login shell has.
    void zaloz_relaciu()
    {
        close(pani);
        setsid();
        ioctl(sluha, TIOCSCTTY, 0);
    }

    [[noreturn]] void spusti_na_terminali()
    {
        dup2(sluha, STDIN_FILENO);
        dup2(vystup_do_rury ? rura[1] : sluha, STDOUT_FILENO);
        dup2(sluha, STDERR_FILENO);
        close(sluha);
        const rlimit bez_vypisu_pamate{0, 0};
        setrlimit(RLIMIT_CORE, &bez_vypisu_pamate);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
            signal(s, SIG_DFL);
        }
        if (ignoruje_sigint) {
            signal(SIGINT, SIG_IGN);
        }
        spusti_program();
    }

    // A job-control shell in miniature. It runs the program as a job in a process group of its
    // own, in the foreground, and reports every stop to the test, which then says how to go on:
    // 'f' (fg) gives the job the terminal and continues it, 'b' (bg) only continues it. The
    // program must not lead a session itself: the kernel discards stops of an orphaned group.
    [[noreturn]] void ved_ulohu()
    {
        // A shell ignores SIGTTOU, so that it can take the terminal back from a stopped job.
        signal(SIGTTOU, SIG_IGN);
        const pid_t uloha = fork();
        if (uloha == 0) {
            setpgid(0, 0);
            tcsetpgrp(sluha, getpid());
            spusti_na_terminali();
        }
        setpgid(uloha, uloha);
        tcsetpgrp(sluha, uloha);
        hlas(uloha);
        int stav_ulohy = 0;
        while (waitpid(uloha, &stav_ulohy, WUNTRACED) == uloha && WIFSTOPPED(stav_ulohy)) {
            tcsetpgrp(sluha, getpgrp());
            hlas(WSTOPSIG(stav_ulohy));
            char co = 0;
            if (read(prikazy[0], &co, 1) != 1) {
                _exit(125);
            }
            if (co == 'f') {
                tcsetpgrp(sluha, uloha);
            }
            kill(-uloha, SIGCONT);
        }
        _exit(WIFEXITED(stav_ulohy) ? WEXITSTATUS(stav_ulohy) : 128 + WTERMSIG(stav_ulohy));
    }

    void hlas(int cislo)
    {
        if (write(hlasenia[1], &cislo, sizeof cislo) != sizeof cislo) {
            _exit(124);
        }
    }

    // The job's process group first, then the signal of each stop; -1 when none came in time.
    int hlasenie()
    {
        pollfd sledovany{hlasenia[0], POLLIN, 0};
        int cislo = -1;
        if (poll(&sledovany, 1, 10000) != 1 || read(hlasenia[0], &cislo, sizeof cislo) != sizeof cislo) {
            return -1;
        }
        return cislo;
    }

    void prikaz(char co) { ASSERT_EQ(write(prikazy[1], &co, 1), 1); }

    void pis(const std::string& text)
    {
        ASSERT_EQ(write(pani, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    termios terminal()
    {
        termios t{};
        EXPECT_EQ(tcgetattr(sluha, &t), 0);
        return t;
    }

    bool v_rezime_klavesu() { return (terminal().c_lflag & (ICANON | ECHO)) == 0; }

    // Reads what the terminal, or the pipe, shows until `text` appears, or the time is up.
    bool cakaj_na_text(const std::string& text, std::chrono::milliseconds limit = 10s)
    {
        const auto koniec = std::chrono::steady_clock::now() + limit;
        while (obrazovka.find(text) == std::string::npos) {
            if (!citaj(koniec)) {
                return false;
            }
        }
        return true;
    }

    bool citaj(std::chrono::steady_clock::time_point koniec)
    {
        const auto zostava =
            std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
        if (zostava.count() <= 0) {
            return false;
        }
        std::array<pollfd, 2> sledovane{{{pani, POLLIN, 0}, {rura[0], POLLIN, 0}}};
        if (poll(sledovane.data(), sledovane.size(), static_cast<int>(zostava.count())) <= 0) {
            return false;
        }
        bool nieco = false;
        for (const pollfd& s : sledovane) {
            std::array<char, 4096> blok{};
            const ssize_t n = s.revents != 0 ? read(s.fd, blok.data(), blok.size()) : 0;
            if (n > 0) {
                obrazovka.append(blok.data(), static_cast<std::size_t>(n));
                nieco = true;
            }
        }
        return nieco;
    }

    // Whatever of a key the program left unread would reach the shell next; a non-canonical
    // read shows it even without a line end.
    std::string zvysok_vstupu()
    {
        termios t = terminal();
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        EXPECT_EQ(tcsetattr(sluha, TCSANOW, &t), 0);
        std::array<char, 64> blok{};
        const ssize_t n = read(sluha, blok.data(), blok.size());
        return n > 0 ? std::string(blok.data(), static_cast<std::size_t>(n)) : std::string();
    }

    bool stale_bezi()
    {
        // Keep reading meanwhile, so that the screen holds everything shown so far.
        const auto koniec = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < koniec) {
            citaj(koniec);
        }
        // A child reaped here must not be killed again in TearDown.
        skoncil = waitpid(pid, &stav, WNOHANG) == pid;
        return !skoncil;
    }

    bool skonci(std::chrono::milliseconds limit = 10s)
    {
        const auto koniec = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < koniec) {
            const pid_t r = waitpid(pid, &stav, WNOHANG);
            if (r == pid) {
                skoncil = true;
                citaj(std::chrono::steady_clock::now() + 100ms);
                return true;
            }
            citaj(std::chrono::steady_clock::now() + 20ms);
        }
        return false;
    }

    void skoncil_so_stavom_0()
    {
        ASSERT_TRUE(skonci()) << "the key did not end the wait";
        ASSERT_TRUE(WIFEXITED(stav));
        EXPECT_EQ(WEXITSTATUS(stav), 0);
    }

    // A key ends the wait with status 0 and leaves the terminal as the user had it.
    void ukonci_klavesom()
    {
        pis("q");
        ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    }

    // Answers the four questions, with a line typed ahead after the last, and waits for the
    // closing prompt. Neither that line nor the line end left unread after "Split" may end the wait.
    void dojdi_k_cakaniu()
    {
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
        pis("Chorvatsko\r");
        ASSERT_TRUE(cakaj_na_text("zadaj pd")) << obrazovka;
        pis("7\r");
        ASSERT_TRUE(cakaj_na_text("odkial")) << obrazovka;
        pis("Bratislava\r");
        ASSERT_TRUE(cakaj_na_text("kam")) << obrazovka;
        pis("Split\rnapisane vopred\r");
        ASSERT_TRUE(cakaj_na_text("cena spolu")) << obrazovka;
        ASSERT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
        ASSERT_TRUE(stale_bezi()) << "the program did not wait for a key";
    }

    int pani = -1;
    int sluha = -1;
    std::array<int, 2> rura{-1, -1};     // standard output, when it goes to a pipe
    std::array<int, 2> prikazy{-1, -1};  // to the job-control shell
    std::array<int, 2> hlasenia{-1, -1}; // from it
    termios na_zaciatku{};
    pid_t pid = -1;
    pid_t program = -1;
    int stav = 0;
    bool skoncil = false;
    std::string obrazovka;
};

TEST_F(Terminal, WaitsWithoutEchoOrLineBufferingUntilAKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    const termios pocas = terminal();
    EXPECT_EQ(pocas.c_lflag & (ICANON | ECHO), 0U);
    EXPECT_NE(pocas.c_lflag & ISIG, 0U) << "Ctrl-C must still stop the wait";
}

struct klaves {
    const char* nazov;
    std::string stlacene; // the bytes the terminal sends for it
};

void PrintTo(const klaves& k, std::ostream* os)
{
    *os << k.nazov;
}

class TerminalKey : public Terminal, public ::testing::WithParamInterface<klaves> {};

TEST_P(TerminalKey, OneKeyEndsTheWaitUnseenAndRestoresTheTerminal)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    const std::size_t uz_ukazane = obrazovka.size();
    pis(GetParam().stlacene);
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_EQ(obrazovka.substr(uz_ukazane), "\r\n") << "the key was echoed";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Klavesy, TerminalKey,
                         ::testing::Values(klaves{"Letter", "q"}, klaves{"Enter", "\r"}, klaves{"Space", " "},
                                           klaves{"ArrowKey", "\x1b[A"},
                                           klaves{"LetterWithDiacritics", "\xc5\xbe"}),
                         [](const auto& info) { return std::string(info.param.nazov); });

struct prerusenie {
    const char* nazov;
    std::string klaves; // typed at the terminal, or empty to send `signal` with kill
    int signal;
};

void PrintTo(const prerusenie& p, std::ostream* os)
{
    *os << p.nazov;
}

class TerminalSignal : public Terminal, public ::testing::WithParamInterface<prerusenie> {};

TEST_P(TerminalSignal, EndsByTheSignalAndRestoresTheTerminal)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    if (GetParam().klaves.empty()) {
        kill(pid, GetParam().signal);
    } else {
        pis(GetParam().klaves);
    }
    ASSERT_TRUE(skonci());
    ASSERT_TRUE(WIFSIGNALED(stav));
    EXPECT_EQ(WTERMSIG(stav), GetParam().signal);
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left without echo";
}

INSTANTIATE_TEST_SUITE_P(Signaly, TerminalSignal,
                         ::testing::Values(prerusenie{"CtrlC", "\x03", SIGINT},
                                           prerusenie{"CtrlBackslash", "\x1c", SIGQUIT},
                                           prerusenie{"Term", "", SIGTERM}, prerusenie{"Hangup", "", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.nazov); });

class TerminalIgnoringCtrlC : public Terminal {
protected:
    TerminalIgnoringCtrlC() { ignoruje_sigint = true; }
};

TEST_F(TerminalIgnoringCtrlC, LeavesTheWaitToAKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x03");
    ASSERT_TRUE(stale_bezi()) << "Ctrl-C ended the wait although the parent ignores it";
    ukonci_klavesom();
}

class TerminalPipedOutput : public Terminal {
protected:
    TerminalPipedOutput() { vystup_do_rury = true; }
};

TEST_F(TerminalPipedOutput, StillWaitsForOneKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(v_rezime_klavesu());
    ukonci_klavesom();
}

class TerminalJob : public Terminal {
protected:
    TerminalJob() { ako_uloha = true; }

    // The terminal changes hands, and takes in what is typed, in steps of its own: poll.
    template <typename Podmienka> static bool cakaj_kym(Podmienka podmienka)
    {
        const auto koniec = std::chrono::steady_clock::now() + 10s;
        while (!podmienka()) {
            if (std::chrono::steady_clock::now() > koniec) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    int necitane()
    {
        int pocet = -1;
        EXPECT_EQ(ioctl(sluha, FIONREAD, &pocet), 0);
        return pocet;
    }
};

TEST_F(TerminalJob, CtrlZGivesTheTerminalBackAndFgTakesItAgain)
{
    if (spustac().find("valgrind") != std::string::npos) {
        GTEST_SKIP() << "valgrind does not stop a program on SIGTSTP, even one that leaves it to the default";
    }
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x1a");
    ASSERT_EQ(hlasenie(), SIGTSTP) << "Ctrl-Z did not stop the program";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "stopped with the terminal still in one-key mode";

    // Continued in the background, it leaves the terminal, and what the user types there, to the
    // shell; its read stops it again.
    pis("ls\r");
    ASSERT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the terminal did not take in the line";
    prikaz('b');
    ASSERT_EQ(hlasenie(), SIGTTIN);
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "took the terminal from the shell";
    EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";

    prikaz('f');
    ASSERT_TRUE(cakaj_kym([this] { return v_rezime_klavesu(); }))
        << "back in the foreground without one-key mode";
    ASSERT_TRUE(stale_bezi());
    ukonci_klavesom();
}

} // namespace
