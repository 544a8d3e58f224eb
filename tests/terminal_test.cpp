// The closing wait at a real terminal: keys, signals, output on a pipe.

#include "terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include <sys/wait.h>
#include <termios.h>

namespace {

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

} // namespace
