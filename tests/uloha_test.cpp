// The closing wait under job control: Ctrl-Z, kill, bg and fg, as a shell gives them.

#include "terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

class TerminalJob : public Terminal {
protected:
    TerminalJob() { ako_uloha = true; }

    void SetUp() override
    {
        if (spustac().find("valgrind") != std::string::npos) {
            GTEST_SKIP()
                << "valgrind does not stop a program on SIGTSTP, even one that leaves it to the default";
        }
        Terminal::SetUp();
    }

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

    // Whether every process of the job is stopped; the shell hears only of its own child, and
    // under a wrapper that is not the program.
    [[nodiscard]] bool cela_uloha_stoji() const
    {
        bool stoji = true;
        for (const auto& proces : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(proces.path() / "stat");
            std::string riadok;
            if (!std::getline(stat, riadok) || riadok.rfind(')') == std::string::npos) {
                continue;
            }
            // After the command's name in parentheses: the state, the parent, the process group.
            std::istringstream polia(riadok.substr(riadok.rfind(')') + 1));
            char stav_procesu = 0;
            pid_t rodic = 0;
            pid_t skupina = 0;
            polia >> stav_procesu >> rodic >> skupina;
            stoji = stoji && (skupina != program || stav_procesu == 'T');
        }
        return stoji;
    }

    // The user types a line for the shell while the job is stopped; it waits, unread, for the shell.
    void napis_pre_shell()
    {
        pis("ls\r");
        ASSERT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the terminal did not take in the line";
    }

    // The job has stopped by `signal` and left the terminal as the user had it.
    void zastavila_sa(int signal)
    {
        ASSERT_EQ(hlasenie(), signal) << "the job did not stop by signal " << signal;
        EXPECT_TRUE(cakaj_kym([this] { return cela_uloha_stoji(); })) << "part of the job still runs";
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "stopped with the terminal still in one-key mode";
    }

    // Continued in the background, the job leaves the line typed for the shell there and stops
    // at its read.
    void v_pozadi()
    {
        ASSERT_NO_FATAL_FAILURE(napis_pre_shell());
        prikaz('b');
        ASSERT_NO_FATAL_FAILURE(zastavila_sa(SIGTTIN));
        EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";
    }

    void v_popredi()
    {
        prikaz('f');
        ASSERT_TRUE(cakaj_kym([this] { return v_rezime_klavesu(); }))
            << "back in the foreground without one-key mode";
    }
};

// A row is what the user does while the program waits, one letter a step: 'z' Ctrl-Z, 'i' and
// 'o' `kill -TTIN` and `kill -TTOU` to the job, 'b' bg with a line typed for the shell, 'f' fg.
struct zastavenia {
    const char* nazov;
    std::string kroky;
    bool pod_obalom;     // `sh -c 'cestovka; true'`: the job's group is the shell's
    bool vystup_do_rury; // `cestovka | cat`
};

void PrintTo(const zastavenia& z, std::ostream* os)
{
    *os << z.nazov;
}

class TerminalStops : public TerminalJob, public ::testing::WithParamInterface<zastavenia> {
protected:
    TerminalStops()
    {
        pod_obalom = GetParam().pod_obalom;
        kam_vystup = GetParam().vystup_do_rury ? vystup::rura : vystup::terminal;
    }
};

TEST_P(TerminalStops, GiveTheTerminalBackAndTakeItAgainInTheForeground)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    std::size_t vyziev = 1;
    for (const char krok : GetParam().kroky) {
        SCOPED_TRACE(std::string("step ") + krok);
        switch (krok) {
        case 'z':
            pis("\x1a");
            ASSERT_NO_FATAL_FAILURE(zastavila_sa(SIGTSTP));
            break;
        case 'i':
        case 'o':
            kill(-program, krok == 'i' ? SIGTTIN : SIGTTOU);
            ASSERT_NO_FATAL_FAILURE(zastavila_sa(krok == 'i' ? SIGTTIN : SIGTTOU));
            break;
        case 'b':
            ASSERT_NO_FATAL_FAILURE(v_pozadi());
            break;
        default:
            ASSERT_NO_FATAL_FAILURE(v_popredi());
            // The shell's job lines have taken the screen: the prompt comes again, where the user sees it.
            if (kam_vystup == vystup::terminal) {
                EXPECT_TRUE(cakaj_na_vyzvy(++vyziev)) << "the prompt was not shown again";
            }
            break;
        }
    }
    ASSERT_TRUE(stale_bezi());
    EXPECT_EQ(kolko_vyziev(), vyziev) << ::testing::PrintToString(obrazovka);
    ukonci_klavesom();
}

INSTANTIATE_TEST_SUITE_P(Uloha, TerminalStops,
                         ::testing::Values(zastavenia{"CtrlZThenFg", "zf", false, false},
                                           zastavenia{"CtrlZAndFgTwice", "zfzf", false, false},
                                           zastavenia{"CtrlZBgFg", "zbf", false, false},
                                           zastavenia{"KillTtin", "if", false, false},
                                           zastavenia{"KillTtou", "of", false, false},
                                           zastavenia{"KillTtouAfterAStopAtARead", "zbfof", false, false},
                                           zastavenia{"KillTtinAfterAStopAtARead", "zbfif", false, false},
                                           zastavenia{"UnderAWrapper", "zfzf", true, false},
                                           zastavenia{"OutputOnAPipe", "zbf", false, true}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// The output held with Ctrl-S before the last reply, Ctrl-Z, then Ctrl-Q and bg: the program goes
// on in the background, prints the report and reaches the wait. There it must stop as any program
// does that touches the terminal from the background, and take nothing of it.
TEST_F(TerminalJob, ReachingTheWaitInTheBackgroundStopsItUntilFg)
{
    ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
    pis("Chorvatsko\r7\rBratislava\r");
    ASSERT_TRUE(cakaj_na_text("kam")) << obrazovka;
    pis("\x13Split\r");
    ASSERT_TRUE(stale_bezi());
    pis("\x1a");
    ASSERT_EQ(hlasenie(), SIGTSTP);
    ASSERT_NO_FATAL_FAILURE(napis_pre_shell());
    pis("\x11");
    prikaz('b');

    ASSERT_EQ(hlasenie(), SIGTTIN) << "took the terminal from the background";
    EXPECT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "changed the terminal from the background";
    EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";

    ASSERT_NO_FATAL_FAILURE(v_popredi());
    ASSERT_TRUE(stale_bezi());
    EXPECT_EQ(kolko_vyziev(), 2U) << "the prompt was not shown again after fg";
    ukonci_klavesom();
}

// The key has come, but the output is held with Ctrl-S, so the program still has the line end to
// write. The wait is over: what the user presses now meets the program as the caller left it.
struct po_klavese {
    const char* nazov;
    std::string klaves;
    bool zastavi;   // it stops the program, which Ctrl-Q and fg then bring back
    int stav_ulohy; // how the job ends, as the shell reports it
};

void PrintTo(const po_klavese& p, std::ostream* os)
{
    *os << p.nazov;
}

class TerminalHeldOutput : public TerminalJob, public ::testing::WithParamInterface<po_klavese> {};

TEST_P(TerminalHeldOutput, MeetsTheCallersHandlersAfterTheKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x13q");
    ASSERT_TRUE(cakaj_kym([this] { return rovnake(na_zaciatku, terminal()); }))
        << "the key did not end the wait";
    pis(GetParam().klaves);
    if (GetParam().zastavi) {
        ASSERT_NO_FATAL_FAILURE(zastavila_sa(SIGTSTP));
        pis("\x11");
        prikaz('f');
    }
    ASSERT_TRUE(skonci());
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), GetParam().stav_ulohy);
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
}

INSTANTIATE_TEST_SUITE_P(Drzany_vystup, TerminalHeldOutput,
                         ::testing::Values(po_klavese{"CtrlZStopsAndFgFinishes", "\x1a", true, 0},
                                           po_klavese{"CtrlCEnds", "\x03", false, 128 + SIGINT}),
                         [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
