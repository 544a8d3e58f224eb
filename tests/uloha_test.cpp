// The closing wait under job control: Ctrl-Z, bg and fg, as a shell gives them.

#include "terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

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
