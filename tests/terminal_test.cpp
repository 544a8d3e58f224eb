// The closing wait at a real terminal: keys, signals, output on a pipe.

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
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST_F(Terminal, WaitsWithoutEchoOrLineBufferingUntilAKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    const termios pocas = terminal();
    EXPECT_EQ(pocas.c_lflag & (ICANON | ECHO), 0U);
    EXPECT_NE(pocas.c_lflag & ISIG, 0U) << "Ctrl-C must still stop the wait";
}

// A key as the terminal sends it: at once, or, over a slow link, in pieces 150 ms apart.
// `stty min 0` in line mode changes nothing there, but a one-key read made from those settings
// would return at once with no key.
TEST_F(Terminal, WaitsForAKeyWhateverMinimumTheUserSet)
{
    termios t = terminal();
    t.c_cc[VMIN] = 0;
    ASSERT_EQ(tcsetattr(sluha, TCSANOW, &t), 0);
    na_zaciatku = t;
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    ukonci_klavesom();
}

// Each row must end the wait; how soon it does is measured by bench/oneskorenie.py, not judged
// here, where a busy machine would decide it.
struct klaves {
    const char* nazov;
    std::vector<std::string> kusy;
    std::chrono::milliseconds medzera{150}; // between the pieces
};

// How many times a row is tried while the machine holds a key's pieces further apart than meant.
constexpr int pokusov = 5;

// Shell commands as a paste brings them, in `kusov` pieces, between the marks that a terminal
// puts around a paste when asked to.
std::vector<std::string> vlozenie(std::size_t kusov, bool oznacene)
{
    std::vector<std::string> kusy;
    for (std::size_t i = 1; i <= kusov; ++i) {
        kusy.push_back("echo LEAK" + std::to_string(i) + "\r");
    }
    if (oznacene) {
        kusy.front().insert(0, "\x1b[200~");
        kusy.back() += "\x1b[201~";
    }
    return kusy;
}

void PrintTo(const klaves& k, std::ostream* os)
{
    *os << k.nazov;
}

class TerminalKey : public Terminal, public ::testing::WithParamInterface<klaves> {};

TEST_P(TerminalKey, OneKeyEndsTheWaitUnseenAndRestoresTheTerminal)
{
    // Pieces meant to come within the time the program waits for the rest must have come so;
    // a marked paste is read to its end however far apart its pieces are.
    const bool medzera_zalezi = GetParam().medzera < cas_na_zvysok;
    std::size_t uz_ukazane = 0;
    for (int pokus = 1;; ++pokus) {
        ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
        EXPECT_TRUE(znacky) << "the terminal was not asked to mark pastes";
        uz_ukazane = obrazovka.size();
        pis_po_kusoch(GetParam().kusy, GetParam().medzera);
        if (!medzera_zalezi || !medzera_natiahnuta()) {
            break;
        }
        if (pokus == pokusov) {
            GTEST_SKIP() << "the machine held the pieces apart on every try: nothing judged";
        }
        znova();
    }
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_EQ(obrazovka.substr(uz_ukazane), "\r\n") << "the key was echoed";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_FALSE(znacky) << "the terminal was left marking pastes";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of the key was left for the shell";
}

INSTANTIATE_TEST_SUITE_P(
    Klavesy, TerminalKey,
    ::testing::Values(
        klaves{"Letter", {"q"}}, klaves{"Enter", {"\r"}}, klaves{"Space", {" "}},
        klaves{"ArrowKey", {"\x1b[A"}}, klaves{"AltKey", {"\x1bx"}},
        // rxvt's Ctrl-Shift-F1: the lowest final byte a sequence can have
        klaves{"FinalByteAt", {"\x1b[11@"}}, klaves{"LetterWithDiacritics", {"\xc5\xbe"}},
        klaves{"EuroSign", {"\xe2\x82\xac"}}, klaves{"Emoji", {"\xf0\x9f\x98\x80"}},
        klaves{"EscAlone", {"\x1b"}},
        // pasted, never finished: as much as a key can be is read, the rest thrown away
        klaves{"UnfinishedSequenceLongerThanAnyKey", {"\x1b[" + std::string(40, '1')}},
        klaves{"ArrowKeyInThreePieces", {"\x1b", "[", "A"}},
        klaves{"FunctionKeyInThreePieces", {"\x1b[1", "5", "~"}},
        klaves{"SS3FunctionKeyInPieces", {"\x1bO", "P"}},
        klaves{"SS3ModifiedFunctionKeyInPieces", {"\x1bO2", "P"}},
        klaves{"ThaiLetterInPieces", {"\xe0\xb8", "\x81"}}, klaves{"EuroSignInPieces", {"\xe2\x82", "\xac"}},
        klaves{"EmojiInPieces", {"\xf0\x9f\x98", "\x80"}},
        // other terminals' keys, one of each shape
        klaves{"AltArrowKeyInPieces", {"\x1b", "\x1b[", "A"}},
        klaves{"LinuxConsoleF1InPieces", {"\x1b[", "[", "A"}},
        klaves{"AltLetterWithDiacriticsInPieces", {"\x1b", "\xc3", "\xa1"}},
        klaves{"RxvtShiftInsertInPieces", {"\x1b[2", "$"}}, klaves{"AltTabInPieces", {"\x1b", "\t"}},
        // a terminal set to send C1 controls as single bytes
        klaves{"EightBitCsiArrowKeyInPieces", {"\x9b", "A"}},
        klaves{"EightBitSs3FunctionKeyInPieces", {"\x8f", "P"}},
        // Esc held down: a run longer than any key, read whole and the rest thrown away
        klaves{"EscHeldDown", {std::string(40, '\x1b')}},
        klaves{"EscHeldDownInPieces", std::vector<std::string>(4, std::string(10, '\x1b'))},
        // a paste over a slow link: unmarked, its pieces within the time given to the rest; marked,
        // however slowly they come, and what follows its end mark as the rest of an unmarked one
        klaves{"PasteInPieces", vlozenie(4, false)}, klaves{"MarkedPasteInPieces", vlozenie(4, true)},
        klaves{"MarkedPasteInPiecesASecondApart", vlozenie(4, true), std::chrono::seconds(1)},
        klaves{"MarkedPasteWithAOneBytePiece", {"\x1b[200~echo LEAK1\r", "e", "cho LEAK2\r\x1b[201~"}},
        klaves{"MarkedPasteInOneRead", vlozenie(1, true)},
        klaves{"MarkedPasteEndSplitBetweenLaterPieces",
               {"\x1b[200~echo LEAK1\r", "echo LEAK2\r\x1b[2", "01~"}},
        klaves{"MarkedPasteEndSplitAfterTheOpeningRead", {"\x1b[200~echo LEAK1\r\x1b[", "201~"}},
        klaves{"MarkedPasteEndSplitAfterItsFifthByte",
               {"\x1b[200~echo LEAK1\r", "echo LEAK2\r\x1b[201", "~"}},
        // F9 begins as the opening mark does
        klaves{"F9IsAKeyNotAPaste", {"\x1b[20~"}},
        // a terminal that leaves an end mark inside pasted text: what follows it at once is pasted too,
        // though it comes after the wait would have given the terminal back at the first mark
        klaves{"MarkedPasteWithAnEndMarkInside",
               {"\x1b[200~echo LEAK1\r\x1b[201~", "echo LEAK2\r\x1b[201~"},
               std::chrono::milliseconds(30)},
        // more than a read takes at once, while part of the end mark is held
        klaves{"MarkedPasteOf20kBInOneWrite", {"\x1b[200~" + std::string(20000, 'x') + "\r\x1b[201~"}}),
    [](const auto& info) { return std::string(info.param.nazov); });

// A whole key ends the wait at once: the next key, typed once the program has read the first, is
// the first letter of the shell's next command. The program may wait on the terminal again after
// a whole key only by fault, so the second key is typed as soon as it does, or once it has ended.
// The first key reaches the program's side of the terminal in the kernel's own time: until the
// program has read a byte more, a wait on the terminal is still the wait for the first.
TEST_F(Terminal, TheKeyAfterAWholeKeyIsLeftForTheShell)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    const long pred_klavesom = precitane_bajty(pid);
    pis("q");
    const std::string terminal_programu = ptsname(pani);
    ASSERT_TRUE(cakaj_a_citaj([&] {
        const long precitane = precitane_bajty(pid);
        int necitane = -1;
        return (precitane < 0 || precitane > pred_klavesom) && ioctl(sluha, FIONREAD, &necitane) == 0 &&
               necitane == 0 && (niekto_cita(terminal_programu) || co_robia(terminal_programu).empty());
    })) << "the key was not read";
    pis("l");
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "l") << "the key typed after the first was not left for the shell";
}

// A marked paste larger than the terminal's own buffer, already waiting in full when the program
// reads it: every read comes as full as the terminal can make it, beside what the program holds
// of the closing mark.
TEST_F(Terminal, ReadsAMarkedPasteThatFillsTheTerminalsBuffer)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    // The terminal takes in only so much for a reader that is stopped: the rest is written once it
    // reads again.
    std::thread pisatel([this] { pis("\x1b[200~" + std::string(20000, 'x') + "\r\x1b[201~"); });
    int caka = 0;
    const auto koniec = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
    while (ioctl(sluha, FIONREAD, &caka) == 0 && caka < 4000 && std::chrono::steady_clock::now() < koniec) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    pisatel.join();
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of the paste was left for the shell";
}

// A dumb terminal would show the request to mark pastes: it is not asked, and a paste there is
// read until nothing more comes for a while.
class TerminalDumb : public Terminal {
protected:
    TerminalDumb() { typ_terminalu = "dumb"; }
};

TEST_F(TerminalDumb, IsNotAskedToMarkPastes)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "a dumb terminal was asked to mark pastes, or to stop";
    pis_po_kusoch(vlozenie(3, false));
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "a dumb terminal was asked to mark pastes, or to stop";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of the paste was left for the shell";
}

// A terminal that refuses one change of its modes, through a library that the program loads: the
// system fails neither change on demand.
class TerminalRefusing : public Terminal {
protected:
    void SetUp() override
    {
        if (!spustac().empty() || std::getenv("CESTOVKA_EXE") != nullptr) {
            GTEST_SKIP() << "the library is loaded only into the program built beside the tests";
        }
        Terminal::SetUp();
    }
};

// The key was read, but the terminal cannot be given back: the user is told so, and the run
// does not end as a success.
class TerminalGiveBackFailure : public TerminalRefusing {
protected:
    TerminalGiveBackFailure() { nacitat_skor = CESTOVKA_BEZ_VRATENIA; }
};

TEST_F(TerminalGiveBackFailure, SaysSoInOneLineWithStatusOne)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("q");
    ASSERT_TRUE(skonci()) << "the key did not end the wait";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 1);
    const std::string chyba =
        "cestovka: terminal sa nepodarilo vratit do povodneho stavu: Input/output error\r\n";
    EXPECT_EQ(obrazovka.find("cestovka:"), obrazovka.size() - chyba.size()) << obrazovka;
    EXPECT_EQ(obrazovka.substr(obrazovka.size() - std::min(obrazovka.size(), chyba.size())), chyba);
}

// A terminal that will not take one-key mode still reads lines: neither what the replies left
// nor the line typed ahead ends the wait, only a line typed after the prompt.
class TerminalTakeRefused : public TerminalRefusing {
protected:
    TerminalTakeRefused() { nacitat_skor = CESTOVKA_BEZ_PREVZATIA; }
};

TEST_F(TerminalTakeRefused, WaitsForALineTypedAfterThePrompt)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("q");
    ASSERT_TRUE(stale_bezi()) << "a key ended the wait before its line did";
    pis("\r");
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of the line was left for the shell";
}

// A second signal that ends the program while the first one's give-back is under way, as timeout
// sends one on after Ctrl-\ reached the whole group: the give-back goes on to its end all the
// same, the request to stop marking pastes and the prompt's line end included.
class TerminalSecondSignal : public TerminalRefusing {
protected:
    TerminalSecondSignal() { nacitat_skor = CESTOVKA_ZDRZANE_VOLANIE; }
    const zdrzane_volanie vratenie{"vratenie"};
};

TEST_F(TerminalSecondSignal, DoesNotCutTheGiveBackShort)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    ASSERT_TRUE(znacky) << "the terminal was not asked to mark pastes";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(cakaj_a_citaj([this] { return vratenie.drzi(); })) << "the terminal was never given back";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    vratenie.pusti();
    ASSERT_TRUE(skonci()) << "the signals did not end the program";
    EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGTERM) << "wait status " << stav;
    EXPECT_FALSE(znacky) << "the terminal was left marking pastes";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(obrazovka.substr(obrazovka.size() - std::min<std::size_t>(obrazovka.size(), 2)), "\r\n")
        << "the prompt's line was not ended";
}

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
    // The shell's next line must not be glued to the prompt.
    EXPECT_EQ(obrazovka.substr(obrazovka.size() - std::min<std::size_t>(obrazovka.size(), 2)), "\r\n")
        << "the prompt's line was left open: " << ::testing::PrintToString(obrazovka);
}

INSTANTIATE_TEST_SUITE_P(Signaly, TerminalSignal,
                         ::testing::Values(prerusenie{"CtrlC", "\x03", SIGINT},
                                           prerusenie{"CtrlBackslash", "\x1c", SIGQUIT},
                                           prerusenie{"Term", "", SIGTERM}, prerusenie{"Hangup", "", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.nazov); });

class TerminalIgnoringCtrlC : public Terminal {
protected:
    TerminalIgnoringCtrlC() { ignorovane = {SIGINT}; }
};

TEST_F(TerminalIgnoringCtrlC, LeavesTheWaitToAKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x03");
    ASSERT_TRUE(stale_bezi()) << "Ctrl-C ended the wait although the parent ignores it";
    ukonci_klavesom();
}

// Signals that come apart in time are no failing wait, however many come: more of them than the
// bound of interruptions in a row, spread over three seconds, each one taken before the next.
TEST_F(Terminal, ManySignalsApartInTimeNeverEndTheWait)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(stale_bezi()) << "1,500 signals 2 ms apart ended the wait: " << obrazovka;
    ASSERT_TRUE(cakaj_na_citanie()) << "the program no longer waits for a key";
    ukonci_klavesom();
}

// A terminal that is not the program's controlling one has no foreground to wait for: the program
// takes it at once, and one key ends the wait.
class TerminalNotControlling : public Terminal {
protected:
    TerminalNotControlling() { cudzi_terminal = true; }
};

TEST_F(TerminalNotControlling, StillWaitsForOneKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(v_rezime_klavesu());
    ukonci_klavesom();
}

// Run as a job by a shell on a terminal of its own, with its input and output ours:
// `cestovka < /dev/pts/3 > /dev/pts/3`. That shell keeps another terminal, not ours: the program
// asks, reads and waits here as on a terminal that nobody else keeps.
class TerminalNotControllingUnderAJobShell : public TerminalNotControlling {
protected:
    TerminalNotControllingUnderAJobShell() { ako_uloha = true; }
};

TEST_F(TerminalNotControllingUnderAJobShell, StillWaitsForOneKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(v_rezime_klavesu());
    ukonci_klavesom();
}

// Another process whose controlling terminal /proc numbers as ours, and that does not read ours:
// a shell in a container, whose pseudo-terminals are numbered from 0 in a file system of their own,
// or a process that keeps our terminal as its controlling one with its input closed. Neither is a
// reader that the wait must leave our terminal to.
struct drzitel {
    const char* nazov;
    bool v_kontajneri;
};

void PrintTo(const drzitel& d, std::ostream* os)
{
    *os << d.nazov;
}

class TerminalNotControllingBesideAnother : public TerminalNotControlling,
                                            public ::testing::WithParamInterface<drzitel> {
protected:
    pid_t iny = -1;

    void pred_spustenim() override
    {
        unsigned nase_cislo = 0;
        ASSERT_EQ(ioctl(pani, TIOCGPTN, &nase_cislo), 0);
        std::array<int, 2> hotovo{-1, -1};
        ASSERT_EQ(pipe2(hotovo.data(), O_CLOEXEC), 0);
        const bool v_kontajneri = GetParam().v_kontajneri;
        iny = fork();
        ASSERT_GE(iny, 0);
        if (iny == 0) {
            close(hotovo[0]);
            if (v_kontajneri) {
                shell_v_kontajneri(nase_cislo, hotovo[1]);
            }
            drz_bez_citania(sluha, hotovo[1]);
        }
        close(hotovo[1]);
        std::array<char, 256> odpoved{};
        const ssize_t precitane = read(hotovo[0], odpoved.data(), odpoved.size());
        close(hotovo[0]);
        if (precitane != 1 || odpoved[0] != pripravany) {
            GTEST_SKIP() << "the process beside the program could not be set up here: "
                         << std::string(odpoved.data(),
                                        static_cast<std::size_t>(std::max<ssize_t>(precitane, 0)));
        }
        // Its controlling terminal is numbered as ours, or the row shows nothing.
        std::ifstream stat("/proc/" + std::to_string(iny) + "/stat");
        std::string riadok;
        std::getline(stat, riadok);
        std::istringstream polia(riadok.substr(riadok.rfind(')') + 2));
        std::string pole;
        for (int i = 0; i < 5; ++i) {
            polia >> pole;
        }
        const long cislo_terminalu = std::stol(pole);
        struct stat nas = {};
        ASSERT_EQ(fstat(sluha, &nas), 0);
        const auto vedlajsie = static_cast<long>(minor(nas.st_rdev));
        ASSERT_EQ(cislo_terminalu, (static_cast<long>(major(nas.st_rdev)) << 8U) | (vedlajsie & 0xff) |
                                       ((vedlajsie & ~0xffL) << 12U))
            << "the other process does not have a terminal numbered as ours";
    }

    // In the forked child: makes `terminal` its controlling one in a session of its own, closes its
    // input, says so by a byte through `hotovo`, and stays until it is killed.
    [[noreturn]] static void drz_bez_citania(int terminal, int hotovo)
    {
        if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) {
            nepodarilo_sa(hotovo, "to take the terminal in a session of its own");
        }
        close(STDIN_FILENO);
        ohlas_a_zostan(hotovo);
    }

    // In the forked child: mounts a file system of pseudo-terminals of its own, opens terminals
    // there until one is numbered `cislo`, and reads it as a session's shell does. Says so by a
    // byte through `hotovo`, then stays until it is killed.
    [[noreturn]] static void shell_v_kontajneri(unsigned cislo, int hotovo)
    {
        // Over /dev/pts in a mount namespace of its own, as a container has it: no one else sees it.
        const std::string cesta = "/dev/pts";
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            nepodarilo_sa(hotovo, "unshare of the mounts");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            nepodarilo_sa(hotovo, "making the mounts under / private (a / that is no mount point refuses)");
        }
        if (mount("devpts", cesta.c_str(), "devpts", 0, "newinstance,ptmxmode=0666") != 0) {
            nepodarilo_sa(hotovo, "mount of a file system of pseudo-terminals of its own");
        }
        for (unsigned n = 0; n <= cislo; ++n) {
            // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open is variadic in the C interface.
            const int pani = open((cesta + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
            unsigned toto = 0;
            int odomkni = 0;
            if (pani < 0 || ioctl(pani, TIOCGPTN, &toto) != 0 || ioctl(pani, TIOCSPTLCK, &odomkni) != 0) {
                nepodarilo_sa(hotovo, "a terminal of that file system");
            }
            if (toto == cislo) {
                // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): as above.
                const int sluha = open((cesta + "/" + std::to_string(toto)).c_str(), O_RDWR);
                if (sluha < 0 || setsid() < 0 || ioctl(sluha, TIOCSCTTY, 0) != 0 ||
                    dup2(sluha, STDIN_FILENO) < 0) {
                    nepodarilo_sa(hotovo, "to read that terminal as a session's shell");
                }
                break;
            }
        }
        ohlas_a_zostan(hotovo);
    }

    static constexpr char pripravany = 1;

    // In the forked child: says through `hotovo` which step failed, and why, then ends.
    [[noreturn]] static void nepodarilo_sa(int hotovo, const std::string& krok)
    {
        const std::string sprava = krok + ": " + std::strerror(errno);
        [[maybe_unused]] const ssize_t zapisane = write(hotovo, sprava.data(), sprava.size());
        _exit(1);
    }

    [[noreturn]] static void ohlas_a_zostan(int hotovo)
    {
        if (write(hotovo, &pripravany, 1) != 1) {
            _exit(1);
        }
        close(hotovo);
        for (;;) {
            pause();
        }
    }

    void TearDown() override
    {
        if (iny > 0) {
            kill(iny, SIGKILL);
            waitpid(iny, nullptr, 0);
        }
        TerminalNotControlling::TearDown();
    }
};

TEST_P(TerminalNotControllingBesideAnother, StillWaitsForOneKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(v_rezime_klavesu());
    ukonci_klavesom();
}

INSTANTIATE_TEST_SUITE_P(Iny_drzitel, TerminalNotControllingBesideAnother,
                         ::testing::Values(drzitel{"AContainersShellOnATerminalNumberedAsOurs", true},
                                           drzitel{"AProcessThatKeepsItWithItsInputClosed", false}),
                         [](const auto& info) { return std::string(info.param.nazov); });

class TerminalPipedOutput : public Terminal {
protected:
    TerminalPipedOutput() { kam_vystup = vystup::rura; }
};

TEST_F(TerminalPipedOutput, StillWaitsForOneKey)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(v_rezime_klavesu());
    ukonci_klavesom();
}

// Output that fails ends the run with its one line and status 1, never as a success; a question
// that nobody saw ends it at once, without waiting for its reply. The reader of the output's
// pipe goes away once `zatvor_po` has come through it.
struct zlyhanie_vystupu {
    const char* nazov;
    vystup kam;
    std::string pred;      // typed before the output fails
    const char* zatvor_po; // or nullptr: the output fails from the start
    std::string po;        // typed after
    bool caka;             // the run still waits for a key
    const char* chyba;
};

void PrintTo(const zlyhanie_vystupu& z, std::ostream* os)
{
    *os << z.nazov;
}

class TerminalOutputFailure : public Terminal, public ::testing::WithParamInterface<zlyhanie_vystupu> {
protected:
    TerminalOutputFailure()
    {
        kam_vystup = GetParam().kam;
        ignorovane = {SIGPIPE};
    }
};

TEST_P(TerminalOutputFailure, SaysWhatFailedAndWhyInOneLineWithStatusOne)
{
    const zlyhanie_vystupu& z = GetParam();
    pis(z.pred);
    if (z.zatvor_po != nullptr) {
        ASSERT_TRUE(cakaj_na_text(z.zatvor_po)) << obrazovka;
        ASSERT_TRUE(stale_bezi()) << obrazovka;
        zatvor_citanie_vystupu();
    }
    pis(z.po);
    if (z.caka) {
        ASSERT_TRUE(stale_bezi()) << "did not wait for the key";
        pis("q");
    }
    ASSERT_TRUE(skonci()) << "waited for a reply to a question that nobody saw";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 1);
    const std::string chyba = std::string("cestovka: ") + z.chyba + "\r\n";
    EXPECT_EQ(obrazovka.find("cestovka:"), obrazovka.size() - chyba.size()) << obrazovka;
    EXPECT_EQ(obrazovka.substr(obrazovka.size() - std::min(obrazovka.size(), chyba.size())), chyba);
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
}

const char* const otazka_do_rury = "otazku sa nepodarilo vypisat: Broken pipe";
const char* const ponuka_do_rury = "ponuku sa nepodarilo vypisat: Broken pipe";

INSTANTIATE_TEST_SUITE_P(
    Vystup, TerminalOutputFailure,
    ::testing::Values(zlyhanie_vystupu{"FullDeviceAtTheFirstQuestion", vystup::plne_zariadenie, "", nullptr,
                                       "", false, "otazku sa nepodarilo vypisat: No space left on device"},
                      zlyhanie_vystupu{"ClosedOutputAtTheFirstQuestion", vystup::zatvoreny, "", nullptr, "",
                                       false, "otazku sa nepodarilo vypisat: Bad file descriptor"},
                      zlyhanie_vystupu{"ReaderGoneAtTheSecondQuestion", vystup::rura, "", "zadaj destinaciu",
                                       "Chorvatsko\r", false, otazka_do_rury},
                      zlyhanie_vystupu{"ReaderGoneAtTheLastQuestion", vystup::rura, "Chorvatsko\r7\r",
                                       "odkial", "Bratislava\r", false, otazka_do_rury},
                      zlyhanie_vystupu{"ReaderGoneBeforeTheQuote", vystup::rura,
                                       "Chorvatsko\r7\rBratislava\r", "kam", "Split\r", true, ponuka_do_rury},
                      zlyhanie_vystupu{"ReaderGoneAtTheWait", vystup::rura,
                                       "Chorvatsko\r7\rBratislava\rSplit\r", "klavesu . . .", "q", false,
                                       ponuka_do_rury}),
    [](const auto& info) { return std::string(info.param.nazov); });

// `nohup cestovka`, and the window closed: the reads that follow fail, and so does giving the
// terminal back. The report still goes out, nohup's file takes it, and the run does not end as a success.
struct zavesenie {
    const char* nazov;
    bool pri_cakani; // closed at the wait; else after the first reply
    zobrazene sprava;
    const char* chyba;
};

void PrintTo(const zavesenie& z, std::ostream* os)
{
    *os << z.nazov;
}

class TerminalClosed : public Terminal, public ::testing::WithParamInterface<zavesenie> {
protected:
    TerminalClosed()
    {
        kam_vystup = vystup::rura;
        chyby_do_rury = true;
        ignorovane = {SIGHUP};
    }
};

TEST_P(TerminalClosed, ReportsWhatFailedWithStatusOne)
{
    if (GetParam().pri_cakani) {
        ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    } else {
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
        pis("Chorvatsko\r");
        ASSERT_TRUE(cakaj_na_text("zadaj pd")) << obrazovka;
        // The window closes on a read that waits; a read begun after that meets the end instead.
        ASSERT_TRUE(stale_bezi());
    }
    zaves();
    ASSERT_TRUE(skonci());
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 1);
    const std::string chyba = std::string("cestovka: ") + GetParam().chyba + "\n";
    ASSERT_GE(z_rury.size(), chyba.size()) << z_rury;
    beh b;
    b.vystup = z_rury.substr(0, z_rury.size() - chyba.size());
    b.koniec = b.zaciatok + 1; // the clock was not watched
    EXPECT_EQ(z_rury.substr(b.vystup.size()), chyba);
    skontroluj_vystup(b, GetParam().sprava);
}

INSTANTIATE_TEST_SUITE_P(Zavesenie, TerminalClosed,
                         ::testing::Values(zavesenie{"AfterTheFirstReply",
                                                     false,
                                                     {"Chorvatsko", "0", "", ""},
                                                     "odpoved sa nepodarilo precitat: Input/output error"},
                                           zavesenie{"AtTheWait",
                                                     true,
                                                     {"Chorvatsko", "7", "Bratislava", "Split"},
                                                     "klaves sa nepodarilo precitat: Input/output error"}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// A terminal that an earlier program left non-blocking: every read would say "try again" at once.
struct neblokujuci_koniec {
    const char* nazov;
    bool klavesom; // the wait ends by a key; else Ctrl-C at the first question
};

void PrintTo(const neblokujuci_koniec& n, std::ostream* os)
{
    *os << n.nazov;
}

class TerminalNonBlocking : public Terminal, public ::testing::WithParamInterface<neblokujuci_koniec> {
protected:
    TerminalNonBlocking() { neblokujuci = true; }

    bool stale_neblokujuci() { return (fcntl(sluha, F_GETFL) & O_NONBLOCK) != 0; }
};

TEST_P(TerminalNonBlocking, WaitsForEveryReplyAndLeavesTheFlagsAsTheyWere)
{
    if (GetParam().klavesom) {
        ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
        EXPECT_NE(obrazovka.find("destinacia Chorvatsko nakolko dni: 7\r\nnproduktu - letenka"),
                  std::string::npos)
            << obrazovka;
        ukonci_klavesom();
    } else {
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
        ASSERT_TRUE(stale_bezi()) << "did not wait for the first reply";
        pis("\x03");
        ASSERT_TRUE(skonci());
        EXPECT_TRUE(WIFSIGNALED(stav) && WTERMSIG(stav) == SIGINT);
    }
    EXPECT_TRUE(stale_neblokujuci()) << "the descriptor's flags were changed for whoever shares it";
}

INSTANTIATE_TEST_SUITE_P(Neblokujuci, TerminalNonBlocking,
                         ::testing::Values(neblokujuci_koniec{"EndedByAKey", true},
                                           neblokujuci_koniec{"EndedByCtrlCAtAQuestion", false}),
                         [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
