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
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            spusti_na_terminali();
        }
    }

    void TearDown() override
    {
        if (pid > 0 && !skoncil) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (pani >= 0) {
            close(pani);
        }
        if (sluha >= 0) {
            close(sluha);
        }
    }

    // The child becomes a session of its own on the pseudo-terminal, as a login shell's job would.
    [[noreturn]] void spusti_na_terminali()
    {
        close(pani);
        setsid();
        ioctl(sluha, TIOCSCTTY, 0);
        dup2(sluha, STDIN_FILENO);
        dup2(sluha, STDOUT_FILENO);
        dup2(sluha, STDERR_FILENO);
        close(sluha);
        const rlimit bez_vypisu_pamate{0, 0};
        setrlimit(RLIMIT_CORE, &bez_vypisu_pamate);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            signal(s, SIG_DFL);
        }
        spusti_program();
    }

    void pis(const std::string& text)
    {
        ASSERT_EQ(write(pani, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Reads what the terminal shows until `text` appears, or the time is up.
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
        pollfd sledovany{pani, POLLIN, 0};
        if (poll(&sledovany, 1, static_cast<int>(zostava.count())) <= 0) {
            return false;
        }
        std::array<char, 4096> blok{};
        const ssize_t n = read(pani, blok.data(), blok.size());
        if (n <= 0) {
            return false;
        }
        obrazovka.append(blok.data(), static_cast<std::size_t>(n));
        return true;
    }

    bool stale_bezi()
    {
        std::this_thread::sleep_for(300ms);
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

    // Answers the four questions and waits for the closing prompt.
    void dojdi_k_cakaniu()
    {
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu\r\n")) << obrazovka;
        pis("Chorvatsko\r");
        ASSERT_TRUE(cakaj_na_text("zadaj pd\r\n")) << obrazovka;
        pis("7\r");
        ASSERT_TRUE(cakaj_na_text("odkial\r\n")) << obrazovka;
        pis("Bratislava\r");
        ASSERT_TRUE(cakaj_na_text("kam\r\n")) << obrazovka;
        pis("Split\r");
        ASSERT_TRUE(cakaj_na_text("cena spolu")) << obrazovka;
        ASSERT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
        // The line end left after "Split" is still unread; it must not end the wait.
        ASSERT_TRUE(stale_bezi()) << "the program did not wait for a key";
    }

    int pani = -1;
    int sluha = -1;
    termios na_zaciatku{};
    pid_t pid = -1;
    int stav = 0;
    bool skoncil = false;
    std::string obrazovka;
};

TEST_F(Terminal, WaitsWithoutEchoOrLineBufferingUntilAKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    termios pocas{};
    ASSERT_EQ(tcgetattr(sluha, &pocas), 0);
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
    const std::size_t po_vyzve = obrazovka.find(vyzva) + vyzva.size();
    pis(GetParam().stlacene);
    ASSERT_TRUE(skonci()) << "one key did not end the wait";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 0);
    EXPECT_EQ(obrazovka.substr(po_vyzve), "\r\n") << "the key was echoed";
    termios po{};
    ASSERT_EQ(tcgetattr(sluha, &po), 0);
    EXPECT_TRUE(rovnake(na_zaciatku, po)) << "the terminal was left changed";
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
    termios po{};
    ASSERT_EQ(tcgetattr(sluha, &po), 0);
    EXPECT_TRUE(rovnake(na_zaciatku, po)) << "the terminal was left without echo";
}

INSTANTIATE_TEST_SUITE_P(Signaly, TerminalSignal,
                         ::testing::Values(prerusenie{"CtrlC", "\x03", SIGINT},
                                           prerusenie{"CtrlBackslash", "\x1c", SIGQUIT},
                                           prerusenie{"Term", "", SIGTERM}, prerusenie{"Hangup", "", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
