// The closing wait under job control: Ctrl-Z, kill, bg and fg, as a shell gives them.

#include "proces.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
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
#include <termios.h>
#include <unistd.h>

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
        const auto koniec = std::chrono::steady_clock::now() + lehota(10s);
        while (!podmienka()) {
            if (std::chrono::steady_clock::now() > koniec) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // How many times `text` has been shown.
    [[nodiscard]] std::size_t kolko(const std::string& text) const
    {
        std::size_t n = 0;
        for (auto i = obrazovka.find(text); i != std::string::npos; i = obrazovka.find(text, i + 1)) {
            ++n;
        }
        return n;
    }

    int necitane()
    {
        int pocet = -1;
        EXPECT_EQ(ioctl(sluha, FIONREAD, &pocet), 0);
        return pocet;
    }

    struct proces {
        pid_t pid;
        char stav;
    };

    // The processes of the job's group; the shell hears only of its own child, and under a
    // wrapper that is not the program.
    [[nodiscard]] std::vector<proces> procesy_ulohy() const
    {
        std::vector<proces> procesy;
        for (const auto& adresar : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(adresar.path() / "stat");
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
            if (skupina == program) {
                procesy.push_back({std::stoi(adresar.path().filename().string()), stav_procesu});
            }
        }
        return procesy;
    }

    [[nodiscard]] bool cela_uloha_stoji() const
    {
        const auto procesy = procesy_ulohy();
        return std::all_of(procesy.begin(), procesy.end(), [](const proces& p) { return p.stav == 'T'; });
    }

    // The user types a line for the shell while the job is stopped; it waits, unread, for the shell.
    void napis_pre_shell()
    {
        pis("ls\r");
        ASSERT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the terminal did not take in the line";
    }

    // What the terminal holds while the shell has it: the user's modes, or its own line editing's.
    [[nodiscard]] termios u_shellu() const
    {
        return shell_s_editorom ? rezim_shellu(na_zaciatku) : na_zaciatku;
    }

    // The job has stopped by `signal` and left the terminal to the shell. Once the whole job
    // stands, nothing of the program can change it any more. Under a parent that stops with the
    // program, the shell may take the terminal while the program gives it back: the program looks
    // at the modes and then changes them, and a shell that sets its own in between loses them to
    // the user's. Those two system calls are a race no program can close; `parent_first` shows
    // the program's choice on either side of it.
    void zastavila_sa(int signal)
    {
        ASSERT_EQ(hlasenie(), signal) << "the job did not stop by signal " << signal;
        EXPECT_TRUE(cakaj_kym([this] { return cela_uloha_stoji(); })) << "part of the job still runs";
        const termios teraz = terminal();
        const bool prehraty_zavod = spustil > rodic::sh_c && rovnake(na_zaciatku, teraz);
        // A SIGSTOP leaves the program no time to give anything back: a shell that sets no modes
        // of its own finds the one-key mode as it was, until the program is continued.
        const bool bez_vratenia = signal == SIGSTOP && !shell_s_editorom && v_rezime_klavesu();
        EXPECT_TRUE(prehraty_zavod || bez_vratenia || rovnake(u_shellu(), teraz))
            << "stopped with the terminal still in one-key mode, or changed after the shell took it";
    }

    // The parent stops first, and the shell has taken the terminal and set its modes before the
    // stop reaches the program, in the background: the side of the race that a slow program is on.
    void rodic_prvy()
    {
        kill(program, SIGTSTP);
        ASSERT_EQ(hlasenie(), SIGTSTP) << "the parent did not stop";
        const std::size_t pred = obrazovka.size();
        for (const proces& p : procesy_ulohy()) {
            if (p.pid != program) {
                kill(p.pid, SIGTSTP);
            }
        }
        EXPECT_TRUE(cakaj_kym([this] { return cela_uloha_stoji(); })) << "part of the job still runs";
        EXPECT_TRUE(rovnake(u_shellu(), terminal()))
            << (shell_s_editorom ? "took the modes that the shell had set"
                                 : "left the shell in one-key mode");
        cakaj_na_ticho();
        EXPECT_EQ(obrazovka.substr(pred), "") << "wrote to the terminal from the background";
    }

    // Continued in the background, the job leaves the line typed for the shell there and stops
    // at its read.
    void v_pozadi()
    {
        ASSERT_NO_FATAL_FAILURE(napis_pre_shell());
        cakaj_na_ticho();
        const std::size_t pred = obrazovka.size();
        prikaz('b');
        ASSERT_NO_FATAL_FAILURE(zastavila_sa(SIGTTIN));
        // The terminal is the shell's: not even a line end of the program's may reach it. A shell
        // with line editing keeps its own pastes marked; one with none has the program's own
        // request asked off.
        cakaj_na_ticho();
        EXPECT_EQ(obrazovka.substr(pred), "") << "wrote to the terminal from the background";
        EXPECT_EQ(znacky, shell_znacky)
            << (shell_znacky ? "turned off the shell's marking of pastes from the background"
                             : "left the shell's terminal marking pastes");
        EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";
    }

    void v_popredi()
    {
        prikaz('f');
        ASSERT_TRUE(cakaj_kym([this] { return v_rezime_klavesu(); }))
            << "back in the foreground without one-key mode";
    }
};

// The terminal's whole space: how the program was started, what happens, and where. Left out,
// as they cannot happen: bg and fg in a window of its own (no shell runs it there), and
// `kill -TTOU` when the parent ignores SIGTTOU (nothing receives it). The window closed is in
// `TerminalClosed` and `TerminalSignal`, where the output outlives the terminal.
enum class start {
    uloha,    // a foreground job of a job-control shell
    okno,     // the command of a window of its own, as `xterm -e cestovka`: it leads its session
    obal,     // a job, under a wrapper: `sh -c 'cestovka; true'`
    rura,     // a job with its output into a pipe: `cestovka | cat`
    pozadie,  // started in the background, `cestovka &`, then fg
    bez_ttou, // a job whose parent ignores SIGTTOU: `sh -c "trap '' TTOU; exec cestovka"`
    bez_chyb, // a job with its standard error thrown away: `cestovka 2>/dev/null`
    tostop,   // started in the background under `stty tostop`, then fg
    // A job of a shell with line editing, which sets modes of its own while it holds the terminal:
    editor,      // the program itself
    skript_bash, // `bash skript.sh`, the script holding the program's line
    skript_dash, // `dash skript.sh`
    // `dash skript.sh` under a job-control shell that sets no modes of its own, as dash itself
    skript_bez_editora,
    make,   // a recipe of make's
    python, // `subprocess.call` of Python's
};

// One step a letter: 'z' Ctrl-Z; 't', 'i', 'o', 's' `kill -TSTP`, `-TTIN`, `-TTOU`, `-STOP` to the
// job; 'r' `kill -TSTP` to the program's parent, and to the program once the shell has the terminal;
// 'c' `kill -CONT` while it runs; 'b' bg, with a line typed for the shell; 'f' fg; 'e' an arrow
// key in three pieces, 'g' F5 and 'u' a letter with diacritics in two, 150 ms apart; 'k' an arrow
// key with `kill -CONT` between its pieces, 'd' with Ctrl-Z there (dropped in a window of its own),
// 'y' Esc and then Ctrl-Z before the rest; 'p' a paste of 13 kB of shell commands, 'P' of 1 MiB;
// 'w', at the last question, the output held with Ctrl-S, Ctrl-Z, a line for the shell, Ctrl-Q
// and bg, so that the program reaches the wait in the background; 'm', at the wait, the first
// piece of a marked paste, read, then Ctrl-Z: the rest of the paste goes with the stop.
struct priestor {
    const char* nazov;
    start ako;
    std::string kde; // what the program asks when the steps begin
    std::string kroky;
};

void PrintTo(const priestor& p, std::ostream* os)
{
    *os << p.nazov;
}

const std::string otazka_pd = "zadaj pd";
const std::string otazka_kam = "kam";

class TerminalSpace : public TerminalJob, public ::testing::WithParamInterface<priestor> {
protected:
    TerminalSpace()
    {
        const start ako = GetParam().ako;
        ako_uloha = ako != start::okno;
        spustil = ako == start::obal                                              ? rodic::sh_c
                  : ako == start::skript_bash                                     ? rodic::skript_bash
                  : ako == start::skript_dash || ako == start::skript_bez_editora ? rodic::skript_dash
                  : ako == start::make                                            ? rodic::make
                  : ako == start::python                                          ? rodic::python
                                                                                  : rodic::shell;
        shell_s_editorom =
            ako == start::editor || (spustil > rodic::sh_c && ako != start::skript_bez_editora);
        shell_znacky = shell_s_editorom;
        kam_vystup = ako == start::rura ? vystup::rura : vystup::terminal;
        zacina_v_pozadi = ako == start::pozadie || ako == start::tostop;
        tostop = ako == start::tostop;
        if (ako == start::bez_ttou) {
            ignorovane = {SIGTTOU};
        }
        chyby_prec = ako == start::bez_chyb;
    }

    [[nodiscard]] bool konci_na(const std::string& text) const
    {
        return obrazovka.size() >= text.size() &&
               obrazovka.compare(obrazovka.size() - text.size(), text.size(), text) == 0;
    }

    [[nodiscard]] pid_t skupina() const { return ako_uloha ? program : pid; }
    [[nodiscard]] bool caka() const { return kde == vyzva; }

    // Answers the questions up to `kde`, as the user does.
    void dojdi_ku(const std::string& ciel)
    {
        if (GetParam().ako == start::pozadie) {
            ASSERT_EQ(hlasenie(), SIGTTIN) << "read the terminal from the background";
            prikaz('f');
            ASSERT_TRUE(cakaj_kym([this] { return stale_bezi() && kolko("zadaj destinaciu") == 2; }))
                << "the first question was not asked again after fg: " << obrazovka;
        }
        if (GetParam().ako == start::tostop) {
            // Stopped while it wrote the question, which it then writes once, whole.
            ASSERT_EQ(hlasenie(), SIGTTOU) << "wrote to the terminal from the background";
            prikaz('f');
            ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
            ASSERT_TRUE(stale_bezi());
            EXPECT_EQ(kolko("zadaj destinaciu"), 1U) << "the question shown twice: " << obrazovka;
        }
        if (ciel == vyzva) {
            ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
            return;
        }
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
        pis(ciel == otazka_pd ? "Chorvatsko\r" : "Chorvatsko\r7\rBratislava\r");
        ASSERT_TRUE(cakaj_na_text(ciel)) << obrazovka;
        ASSERT_TRUE(stale_bezi());
    }

    // The replies that the steps left unanswered, then the key.
    void dokonci()
    {
        if (kde == otazka_pd) {
            pis("7\rBratislava\rSplit\r");
        } else if (kde == otazka_kam) {
            pis("Split\r");
        }
        ASSERT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
        ASSERT_TRUE(stale_bezi());
        pis("q");
        ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    }

    void zastav(char krok)
    {
        const int signal = krok == 'i' ? SIGTTIN : krok == 'o' ? SIGTTOU : krok == 's' ? SIGSTOP : SIGTSTP;
        const std::size_t pred_zastavenim = obrazovka.size();
        if (krok == 'z') {
            pis("\x1a");
        } else if (krok != 'Z') { // 'Z': Ctrl-Z, typed already
            kill(-skupina(), signal);
        }
        if (GetParam().ako == start::okno) {
            // The kernel drops the stop; nothing may change.
            ASSERT_TRUE(stale_bezi()) << "ended by a stop that the kernel dropped";
            EXPECT_EQ(kolko(kde), ukazane) << obrazovka;
            if (caka()) {
                EXPECT_TRUE(v_rezime_klavesu()) << "gave the terminal back for a stop that never came";
            } else {
                EXPECT_TRUE(rovnake(na_zaciatku, terminal()));
            }
            return;
        }
        ASSERT_NO_FATAL_FAILURE(zastavila_sa(signal));
        // A SIGSTOP leaves the program no time to ask anything. A shell with line editing has its
        // own pastes marked: the program's request must have been asked off before, not after.
        EXPECT_TRUE(signal == SIGSTOP || cakaj_a_citaj([this] { return znacky == shell_znacky; }))
            << (shell_znacky ? "turned off the shell's marking of pastes"
                             : "stopped with the terminal still marking pastes");
        if (!caka()) {
            // A question ends its own line: a stop there adds none of the program's.
            cakaj_na_ticho();
            EXPECT_EQ(obrazovka.find('\n', pred_zastavenim), std::string::npos)
                << "a line end written at a stop at a question: " << ::testing::PrintToString(obrazovka);
        }
        // The shell's job line must not be glued to the prompt. A SIGSTOP leaves no time to end it,
        // and a parent that stops with the program can hand the shell the terminal first; then
        // nothing of the program may reach it, and the line is ended when the prompt is shown again.
        if (caka() && signal != SIGSTOP && spustil == rodic::shell) {
            EXPECT_TRUE(cakaj_kym([this] { return stale_bezi() && konci_na("\r\n"); }))
                << "the prompt's line was not ended before the stop: " << ::testing::PrintToString(obrazovka);
        }
    }

    void do_popredia()
    {
        prikaz('f');
        // Shown again on the terminal, wherever the output goes: the user is there.
        ++ukazane;
        EXPECT_TRUE(cakaj_kym([this] { return stale_bezi() && kolko(kde) >= ukazane; }))
            << "not shown again after fg: " << ::testing::PrintToString(obrazovka);
        if (!caka()) {
            EXPECT_TRUE(cakaj_kym([this] { return stale_bezi() && konci_na(kde + "\r\n"); }))
                << "the question shown again without its line end, for the reply to begin a line";
        }
        if (caka()) {
            // The program ended the prompt's line before it stopped, so whatever the shell wrote
            // since, the prompt shown again begins a line of its own.
            const auto posledna = obrazovka.rfind(kde);
            EXPECT_TRUE(posledna != std::string::npos && posledna > 0 && obrazovka[posledna - 1] == '\n')
                << "shown again, but not on a line of its own: " << ::testing::PrintToString(obrazovka);
            // As at first, the key is awaited right behind the prompt.
            EXPECT_TRUE(cakaj_kym([this] { return stale_bezi() && konci_na(kde); }))
                << "the prompt shown again with a line end: " << ::testing::PrintToString(obrazovka);
        }
        if (caka()) {
            EXPECT_TRUE(cakaj_kym([this] { return v_rezime_klavesu(); }))
                << "back in the foreground without one-key mode";
        }
    }

    // A key in pieces; `od` is when its first piece was typed, when that was before these.
    void klaves_po_castiach(const std::vector<std::string>& kusy,
                            std::chrono::steady_clock::time_point od = {})
    {
        pis_po_kusoch(kusy, 150ms, od);
        if (medzera_natiahnuta()) {
            natiahnute = true;
            return;
        }
        ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
        skoncil_klaves = true;
    }

    // The output held, Ctrl-Z, a line for the shell, Ctrl-Q and bg: the program writes the report
    // from the background and reaches the wait there, where it must stop before it takes the terminal.
    void cakanie_v_pozadi()
    {
        pis("\x13Split\r");
        ASSERT_TRUE(stale_bezi());
        pis("\x1a");
        ASSERT_EQ(hlasenie(), SIGTSTP);
        ASSERT_NO_FATAL_FAILURE(napis_pre_shell());
        pis("\x11");
        prikaz('b');
        ASSERT_EQ(hlasenie(), SIGTTIN) << "took the terminal from the background";
        EXPECT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
        EXPECT_TRUE(rovnake(u_shellu(), terminal())) << "changed the terminal from the background";
        EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";
        tcflush(sluha, TCIFLUSH);
        kde = vyzva;
        ukazane = 1;
    }

    // An arrow key with `medzi` done between its pieces.
    template <typename Krok> void klaves_s_prerusenim(Krok medzi)
    {
        const auto esc = std::chrono::steady_clock::now();
        pis("\x1b");
        std::this_thread::sleep_for(80ms);
        medzi();
        std::this_thread::sleep_for(80ms);
        ASSERT_NO_FATAL_FAILURE(klaves_po_castiach({"[A"}, esc));
    }

    // Shell commands pasted at the wait, as much as `kolko` bytes of them.
    void vloz(std::size_t kolko)
    {
        std::string vlozene;
        for (int i = 1; vlozene.size() < kolko; ++i) {
            vlozene += "echo LEAK" + std::to_string(i) + "\r";
        }
        // As fast as the program takes it; a program that stops reading fails here, not hangs.
        const int priznaky = fcntl(pani, F_GETFL);
        ASSERT_EQ(fcntl(pani, F_SETFL, priznaky | O_NONBLOCK), 0);
        const auto koniec = std::chrono::steady_clock::now() + lehota(std::chrono::seconds(10));
        for (std::size_t zapisane = 0; zapisane < vlozene.size();) {
            ASSERT_LT(std::chrono::steady_clock::now(), koniec) << "the paste was not taken in: " << zapisane;
            const ssize_t n = write(pani, &vlozene.at(zapisane), vlozene.size() - zapisane);
            if (n > 0) {
                zapisane += static_cast<std::size_t>(n);
            } else {
                std::this_thread::sleep_for(5ms);
            }
        }
        fcntl(pani, F_SETFL, priznaky);
        ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
        skoncil_klaves = true;
    }

    std::string kde;
    std::size_t ukazane = 0; // how many times `kde` has been shown
    bool skoncil_klaves = false;
    bool natiahnute = false; // the machine held a key's pieces apart: this try judges nothing

    // Runs the row's steps; false when a try must be made again.
    bool kroky();
};

TEST_P(TerminalSpace, LeavesTheTerminalAsItWasAndTakesTheRepliesAsTyped)
{
    for (int pokus = 1; !kroky(); ++pokus) {
        if (HasFatalFailure()) {
            return;
        }
        if (pokus == 5) {
            GTEST_SKIP() << "the machine held a key's pieces apart on every try: nothing judged";
        }
        znova();
    }
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(kolko(kde), ukazane) << ::testing::PrintToString(obrazovka);
    if (!skoncil_klaves) {
        ASSERT_NO_FATAL_FAILURE(dokonci());
    }
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(zvysok_vstupu(), "") << "part of a key was left for the shell";
    for (const std::string riadok :
         {"destinacia Chorvatsko nakolko dni: 7", "odkial Bratislava kam : Split"}) {
        const bool ukazany = obrazovka.find(riadok + "\r\n") != std::string::npos ||
                             z_rury.find(riadok + "\n") != std::string::npos;
        EXPECT_TRUE(ukazany) << "the replies are not the ones typed: " << obrazovka;
    }
}

bool TerminalSpace::kroky()
{
    kde = GetParam().kde;
    skoncil_klaves = false;
    natiahnute = false;
    dojdi_ku(kde);
    if (HasFatalFailure()) {
        return true;
    }
    ukazane = kolko(kde);
    for (const char krok : GetParam().kroky) {
        SCOPED_TRACE(std::string("step ") + krok);
        if (HasFatalFailure()) {
            return true;
        }
        if (natiahnute) {
            return false;
        }
        switch (krok) {
        case 'z':
        case 't':
        case 'i':
        case 'o':
        case 's':
            zastav(krok);
            break;
        case 'r':
            rodic_prvy();
            break;
        case 'k':
            klaves_s_prerusenim([this] { kill(-skupina(), SIGCONT); });
            break;
        case 'd':
            klaves_s_prerusenim([this] { pis("\x1a"); });
            break;
        case 'y': {
            // The stop throws away what came of the key: after fg, only a new key ends the wait.
            const auto esc = std::chrono::steady_clock::now();
            pis("\x1b");
            std::this_thread::sleep_for(80ms);
            pis_po_kusoch({"\x1a"}, 0ms, esc);
            if (medzera_natiahnuta()) {
                return false;
            }
            zastav('Z');
            break;
        }
        case 'm': {
            // Read by the program before Ctrl-Z, which would throw away what it had not read.
            const std::string zaciatok = "\x1b[200~echo LEAK1\r";
            const long pred = precitane_bajty(program);
            pis(zaciatok);
            if (!cakaj_kym(
                    [&] { return precitane_bajty(program) >= pred + static_cast<long>(zaciatok.size()); })) {
                ADD_FAILURE() << "the paste's first piece was not read";
                return true;
            }
            pis("\x1a");
            zastav('Z');
            break;
        }
        case 'p':
            vloz(13000);
            break;
        case 'P':
            vloz(std::size_t{1} << 20U);
            break;
        case 'c':
            kill(-skupina(), SIGCONT);
            if (!stale_bezi()) {
                ADD_FAILURE() << "ended by a SIGCONT";
                return true;
            }
            EXPECT_EQ(kolko(kde), ukazane) << "shown again, though nothing had stopped it";
            break;
        case 'b':
            v_pozadi();
            // The shell reads the line typed for it.
            tcflush(sluha, TCIFLUSH);
            break;
        case 'f':
            do_popredia();
            break;
        case 'e':
            klaves_po_castiach({"\x1b", "[", "A"});
            break;
        case 'u':
            klaves_po_castiach({"\xc5", "\xbe"});
            break;
        case 'g':
            klaves_po_castiach({"\x1b[1", "5~"});
            break;
        default:
            cakanie_v_pozadi();
            break;
        }
    }
    return !natiahnute;
}

INSTANTIATE_TEST_SUITE_P(
    Priestor, TerminalSpace,
    ::testing::Values(priestor{"OwnWindowCtrlZAtTheWait", start::okno, vyzva, "z"},
                      priestor{"OwnWindowKillTstpTtinTtouAtTheWait", start::okno, vyzva, "tio"},
                      priestor{"OwnWindowCtrlZAndKillAtAQuestion", start::okno, otazka_pd, "ztio"},
                      priestor{"OwnWindowKillContAtTheWait", start::okno, vyzva, "c"},
                      priestor{"OwnWindowArrowKeyInPieces", start::okno, vyzva, "e"},
                      priestor{"OwnWindowLetterInPieces", start::okno, vyzva, "u"},
                      priestor{"JobCtrlZThenFgAtTheWait", start::uloha, vyzva, "zf"},
                      priestor{"JobCtrlZAndFgTwiceAtTheWait", start::uloha, vyzva, "zfzf"},
                      priestor{"JobCtrlZBgFgAtTheWait", start::uloha, vyzva, "zbf"},
                      priestor{"JobCtrlZBgTwiceFgAtTheWait", start::uloha, vyzva, "zbbf"},
                      priestor{"JobKillTstpTtinTtouAtTheWait", start::uloha, vyzva, "tfifof"},
                      priestor{"JobKillTtinTtouAfterAStopAtARead", start::uloha, vyzva, "zbfifof"},
                      priestor{"JobKillContWhileWaiting", start::uloha, vyzva, "c"},
                      priestor{"JobArrowKeyInPieces", start::uloha, vyzva, "e"},
                      priestor{"JobLetterInPieces", start::uloha, vyzva, "u"},
                      priestor{"JobFunctionKeyInPieces", start::uloha, vyzva, "g"},
                      priestor{"JobCtrlZThenFgAtAQuestion", start::uloha, otazka_pd, "zfzf"},
                      priestor{"JobKillTstpTtinTtouAtAQuestion", start::uloha, otazka_pd, "tfifof"},
                      priestor{"JobCtrlZBgFgAtAQuestion", start::uloha, otazka_kam, "zbf"},
                      priestor{"JobKillContAtAQuestion", start::uloha, otazka_pd, "c"},
                      priestor{"JobReachingTheWaitInTheBackground", start::uloha, otazka_kam, "wf"},
                      priestor{"WrapperCtrlZAndFgTwiceAtTheWait", start::obal, vyzva, "zfzf"},
                      priestor{"WrapperCtrlZBgFgAtAQuestion", start::obal, otazka_pd, "zbf"},
                      priestor{"WrapperCtrlZBgFgAtTheWait", start::obal, vyzva, "zbf"},
                      priestor{"JobMarkedPasteCutByCtrlZThenFg", start::uloha, vyzva, "mf"},
                      priestor{"PipeCtrlZBgFgAtTheWait", start::rura, vyzva, "zbf"},
                      priestor{"PipeSigstopBgFgAtTheWait", start::rura, vyzva, "sbf"},
                      priestor{"PipeCtrlZThenFgAtAQuestion", start::rura, otazka_pd, "zf"},
                      priestor{"PipeCtrlZBgFgAtAQuestion", start::rura, otazka_kam, "zbf"},
                      priestor{"PipeArrowKeyInPieces", start::rura, vyzva, "e"},
                      priestor{"BackgroundStartThenCtrlZAtAQuestion", start::pozadie, otazka_pd, "zf"},
                      priestor{"BackgroundStartThenCtrlZAtTheWait", start::pozadie, vyzva, "zbf"},
                      priestor{"IgnoredTtouReachingTheWaitInTheBackground", start::bez_ttou, otazka_kam,
                               "wf"},
                      priestor{"IgnoredTtouCtrlZThenFgAtTheWait", start::bez_ttou, vyzva, "zfif"},
                      priestor{"StderrThrownAwayCtrlZThenFgAtTheWait", start::bez_chyb, vyzva, "zf"},
                      priestor{"StderrThrownAwayCtrlZThenFgAtAQuestion", start::bez_chyb, otazka_pd, "zf"},
                      priestor{"TostopBackgroundStartThenCtrlZAtAQuestion", start::tostop, otazka_pd, "zf"},
                      priestor{"EditingShellSigstopCtrlZAndFgAtTheWait", start::editor, vyzva, "sfzf"},
                      priestor{"EditingShellCtrlZBgFgAtTheWait", start::editor, vyzva, "zbf"},
                      priestor{"EditingShellSigstopBgFgAtTheWait", start::editor, vyzva, "sbf"},
                      priestor{"JobSigstopBgFgAtTheWait", start::uloha, vyzva, "sbf"},
                      priestor{"EditingShellEscThenCtrlZThenFg", start::editor, vyzva, "yf"},
                      priestor{"BashScriptCtrlZAndFgThriceAtTheWait", start::skript_bash, vyzva, "zfzfzf"},
                      priestor{"BashScriptCtrlZBgFgAtAQuestion", start::skript_bash, otazka_pd, "zbf"},
                      priestor{"BashScriptSigstopThenFgAtTheWait", start::skript_bash, vyzva, "sf"},
                      priestor{"DashScriptCtrlZAndFgThriceAtTheWait", start::skript_dash, vyzva, "zfzfzf"},
                      priestor{"DashScriptEscThenCtrlZThenFg", start::skript_dash, vyzva, "yf"},
                      priestor{"BashScriptParentStopsFirstAtTheWait", start::skript_bash, vyzva, "rfzf"},
                      priestor{"DashScriptUnderAPlainShellParentStopsFirstAtTheWait",
                               start::skript_bez_editora, vyzva, "rfzf"},
                      priestor{"MakeCtrlZAndFgThriceAtTheWait", start::make, vyzva, "zfzfzf"},
                      priestor{"MakeCtrlZThenFgAtAQuestion", start::make, otazka_kam, "zf"},
                      priestor{"PythonCtrlZAndFgThriceAtTheWait", start::python, vyzva, "zfzfzf"},
                      priestor{"PythonPasteAtTheWait", start::python, vyzva, "p"},
                      priestor{"JobContBetweenAKeysPieces", start::uloha, vyzva, "k"},
                      priestor{"JobPasteAtTheWait", start::uloha, vyzva, "p"},
                      priestor{"OwnWindowCtrlZBetweenAKeysPieces", start::okno, vyzva, "d"},
                      priestor{"OwnWindowContBetweenAKeysPieces", start::okno, vyzva, "k"},
                      priestor{"OwnWindowPasteOfAMebibyte", start::okno, vyzva, "P"}),
    [](const auto& info) { return std::string(info.param.nazov); });

// The job's shell has exited, and the job's group is orphaned: no shell can take it back, so the
// kernel drops its stops, and from the background it can neither read the terminal nor change it.
class TerminalOrphaned : public TerminalJob {
protected:
    TerminalOrphaned()
    {
        ako_uloha = false;
        shell_zanikol = true;
    }
};

// Not the leader of its session, the program cannot know beforehand that the stop will be
// dropped: it gives the terminal back, and takes it again when no stop comes.
TEST_F(TerminalOrphaned, InTheForegroundCtrlZChangesNothingButThePromptShownAgain)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x1a");
    ASSERT_TRUE(cakaj_na_vyzvy(2)) << "the prompt was not shown again: " << obrazovka;
    EXPECT_TRUE(stale_bezi()) << "ended by a stop that the kernel dropped";
    EXPECT_TRUE(v_rezime_klavesu()) << "did not take the terminal again after the dropped stop";
    ukonci_klavesom();
}

class TerminalOrphanedInTheBackground : public TerminalOrphaned {
protected:
    TerminalOrphanedInTheBackground() { zacina_v_pozadi = true; }
};

// No stop can bring it to the foreground: every read fails, the run ends with the first failure,
// and the line that the user types for the shell stays theirs.
TEST_F(TerminalOrphanedInTheBackground, EndsWithoutTouchingTheTerminal)
{
    pis("ls\r");
    ASSERT_TRUE(skonci()) << "waited for a foreground that can never come";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 1);
    EXPECT_NE(obrazovka.find("cestovka: odpoved sa nepodarilo precitat: Input/output error\r\n"),
              std::string::npos)
        << obrazovka;
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "changed the terminal from the background";
    EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";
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

// A job of a program that loads a library of the tests' ahead of the C library (`nacitat_skor`):
// only the program built beside the tests can.
class TerminalJobWithLibrary : public TerminalJob {
protected:
    void SetUp() override
    {
        if (!spustac().empty() || std::getenv("CESTOVKA_EXE") != nullptr) {
            GTEST_SKIP() << "the library is loaded only into the program built beside the tests";
        }
        TerminalJob::SetUp();
    }
};

// A stop between the closing prompt and the take, which the program carries out at once: after fg
// the prompt is shown again on a line of its own, the key is read right behind it, and the run
// ends with one line end. The library holds the wait between the two, for the stop to come there.
class TerminalStopBeforeTheTake : public TerminalJobWithLibrary {
protected:
    TerminalStopBeforeTheTake() { nacitat_skor = CESTOVKA_ZDRZANE_VOLANIE; }

    [[nodiscard]] bool konci_vyzvou() const
    {
        return obrazovka.size() >= vyzva.size() &&
               obrazovka.compare(obrazovka.size() - vyzva.size(), vyzva.size(), vyzva) == 0;
    }

    const zdrzane_volanie citanie{"citanie_rezimu"};
};

TEST_F(TerminalStopBeforeTheTake, ShowsThePromptAgainWithTheKeyBehindIt)
{
    ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
    pis("Chorvatsko\r7\rBratislava\rSplit\r");
    ASSERT_TRUE(cakaj_a_citaj([this] { return citanie.drzi() && konci_vyzvou(); }))
        << "the wait did not begin: " << ::testing::PrintToString(obrazovka);
    ASSERT_EQ(kill(-program, SIGTSTP), 0);
    ASSERT_EQ(hlasenie(), SIGTSTP) << "the job did not stop";
    citanie.pusti();
    prikaz('f');
    ASSERT_TRUE(cakaj_a_citaj([this] { return kolko_vyziev() == 2 && v_rezime_klavesu() && konci_vyzvou(); }))
        << "not shown again with the key read behind it: " << ::testing::PrintToString(obrazovka);
    const auto posledna = obrazovka.rfind(vyzva);
    EXPECT_EQ(obrazovka.compare(posledna - 2, 2, "\r\n"), 0) << "shown again, but not on a line of its own";
    ASSERT_TRUE(cakaj_na_citanie());
    ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
    EXPECT_EQ(obrazovka.substr(posledna), vyzva + "\r\n") << "the run did not end with one line end";
}

// The terminal cannot be given back at a stop: said at the end, and yet fg shows the prompt again
// and takes the terminal for a new key.
class TerminalJobGiveBackFailure : public TerminalJobWithLibrary {
protected:
    TerminalJobGiveBackFailure() { nacitat_skor = CESTOVKA_BEZ_VRATENIA; }
};

TEST_F(TerminalJobGiveBackFailure, CtrlZAndFgShowThePromptAgain)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x1a");
    ASSERT_EQ(hlasenie(), SIGTSTP);
    prikaz('f');
    ASSERT_TRUE(cakaj_a_citaj([this] { return kolko_vyziev() == 2; }))
        << "not shown again after fg: " << ::testing::PrintToString(obrazovka);
    ASSERT_TRUE(cakaj_na_citanie());
    pis("q");
    ASSERT_TRUE(skonci()) << "the key did not end the wait";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 1);
    EXPECT_NE(
        obrazovka.find("cestovka: terminal sa nepodarilo vratit do povodneho stavu: Input/output error\r\n"),
        std::string::npos)
        << obrazovka;
}

// A job of a shell whose first look at the terminal's foreground fails (EIO): a look that fails
// tells nothing, so the terminal stays the program's own, and the wait takes its key there.
class TerminalJobForegroundLookFails : public TerminalJobWithLibrary {
protected:
    TerminalJobForegroundLookFails() { nacitat_skor = CESTOVKA_ZLYHANIE; }

    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || !defined(__x86_64__)
        GTEST_SKIP() << "the library traps system calls on x86-64, and only in a program without sanitizers";
#endif
        std::remove(zaznam.c_str());
        setenv("CESTOVKA_ZLYHANIE", "ioctl 0 1 EIO", 1);
        setenv("CESTOVKA_ZLYHANIE_ZAZNAM", zaznam.c_str(), 1);
        TerminalJobWithLibrary::SetUp();
    }

    void TearDown() override
    {
        TerminalJob::TearDown();
        unsetenv("CESTOVKA_ZLYHANIE");
        unsetenv("CESTOVKA_ZLYHANIE_ZAZNAM");
        std::remove(zaznam.c_str());
    }

    const std::string zaznam = ::testing::TempDir() + "cestovka_popredie_" + std::to_string(getpid());
};

TEST_F(TerminalJobForegroundLookFails, StillTakesTheKeyAtItsOwnTerminal)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    ASSERT_TRUE(cakaj_kym([this] { return v_rezime_klavesu(); })) << "the wait did not take the terminal";
    ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
    std::ifstream zaznam_suboru(zaznam);
    std::ostringstream precitane;
    precitane << zaznam_suboru.rdbuf();
    const std::string zaznamenane = precitane.str();
    EXPECT_NE(zaznamenane.find("ioctl 0 1 "), std::string::npos)
        << "no look at the foreground failed: " << zaznamenane;
}

// A parent that starts the program in a session of its own (setsid -w, su -c) and then ends or
// stops: no hangup and no stop reach the program, which must still let go of the terminal, so
// that the line the user types next is the shell's, as typed.
// The program's own process, wherever its parents put it: the one whose command is the program
// and whose input is the terminal.
pid_t najdi_program(const std::string& terminal)
{
    for (const auto& adresar : std::filesystem::directory_iterator("/proc")) {
        std::error_code chyba;
        std::ifstream meno(adresar.path() / "comm");
        std::string prikaz;
        if (std::getline(meno, prikaz) && prikaz.rfind("cestovka", 0) == 0 &&
            std::filesystem::read_symlink(adresar.path() / "fd" / "0", chyba) == terminal) {
            return std::stoi(adresar.path().filename().string());
        }
    }
    return -1;
}

struct vlastna_relacia {
    const char* nazov;
    rodic ako;
    bool s_editorom; // the shell sets modes of its own, as bash does; or none, as dash
    char krok;       // 'c' Ctrl-C at the wait, 'z' Ctrl-Z and then fg (su keeps Ctrl-Z from stopping);
                     // 'q' Ctrl-Z at a question, a line for the shell, fg and the replies; 'k' Ctrl-Z
                     // at the wait, then the parent killed; 'e' an arrow key in pieces 150 ms apart
    bool vysoke_cislo = false; // on a terminal numbered 256 or above
};

void PrintTo(const vlastna_relacia& v, std::ostream* os)
{
    *os << v.nazov;
}

class TerminalOwnSession : public TerminalJob, public ::testing::WithParamInterface<vlastna_relacia> {
protected:
    TerminalOwnSession()
    {
        spustil = GetParam().ako;
        shell_s_editorom = GetParam().s_editorom;
        shell_zostava = GetParam().krok == 'c' || GetParam().krok == 'k';
        vysoke_cislo = GetParam().vysoke_cislo;
    }

    void SetUp() override
    {
        if (spustil == rodic::su_c && (geteuid() != 0 || access("/bin/su", X_OK) != 0)) {
            GTEST_SKIP() << "su -c as nobody needs root";
        }
        TerminalJob::SetUp();
    }

    // The program is gone, or waits aside: it sleeps between its looks at the terminal's
    // foreground, and neither reads nor polls the terminal.
    [[nodiscard]] bool bokom() const
    {
        const std::vector<std::string> volania = co_robia(ptsname(pani));
        const auto je = [&](const char* co) {
            return std::find(volania.begin(), volania.end(), co) != volania.end();
        };
        return volania.empty() || (je("sleep") && !je("read") && !je("poll"));
    }

    // Ctrl-Z at a question: the program sets the terminal aside while the shell has it, the line
    // typed next is the shell's, and fg shows the question again and takes the reply typed after.
    void zastavena_otazka()
    {
        ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
        pis("Chorvatsko\r");
        ASSERT_TRUE(cakaj_na_text("zadaj pd")) << obrazovka;
        ASSERT_TRUE(cakaj_na_citanie()) << "the program did not wait for the reply";
        pis("\x1a");
        ASSERT_EQ(hlasenie(), SIGTSTP) << "the parent did not stop";
        ASSERT_TRUE(cakaj_a_citaj([this] { return bokom() && rovnake(u_shellu(), terminal()); }))
            << "still reads the terminal that the shell has taken back";
        ASSERT_NO_FATAL_FAILURE(riadok_pre_shell());
        tcflush(sluha, TCIFLUSH); // the shell reads its line
        prikaz('f');
        ASSERT_TRUE(cakaj_a_citaj([this] { return kolko("zadaj pd\r\n") == 2; }))
            << "the question was not asked again after fg: " << ::testing::PrintToString(obrazovka);
        ASSERT_TRUE(cakaj_na_citanie()) << "the program did not wait for the reply again";
        pis("7\rBratislava\rSplit\r");
        ASSERT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
        ASSERT_TRUE(cakaj_na_citanie());
        ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
        EXPECT_NE(obrazovka.find("destinacia Chorvatsko nakolko dni: 7\r\n"), std::string::npos)
            << "the reply typed after fg was not the one taken: " << obrazovka;
    }

    // A key in pieces 150 ms apart, over the looks at the parent every 50 ms: read whole, nothing
    // of it left for the shell.
    void klaves_po_kusoch()
    {
        for (int pokus = 1;; ++pokus) {
            ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
            pis_po_kusoch({"\x1b", "[", "A"});
            if (!medzera_natiahnuta()) {
                break;
            }
            if (pokus == 5) {
                GTEST_SKIP() << "the machine held the key's pieces apart on every try: nothing judged";
            }
            znova();
        }
        ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
        EXPECT_EQ(zvysok_vstupu(), "") << "part of the key was left for the shell";
    }

    // The user types a line for the shell; nothing of the program's takes any of it, however
    // often it looks meanwhile.
    void riadok_pre_shell()
    {
        pis("ls\r");
        ASSERT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the shell's line was read";
        ASSERT_TRUE(cakaj_kym([this] { return bokom(); })) << "the program reads the shell's terminal";
        EXPECT_EQ(necitane(), 3) << "the shell's line was read";
    }
};

TEST_P(TerminalOwnSession, LetsGoOfTheTerminalOnceTheParentEndsOrStops)
{
    if (GetParam().krok == 'q') {
        ASSERT_NO_FATAL_FAILURE(zastavena_otazka());
        return;
    }
    if (GetParam().krok == 'e') {
        ASSERT_NO_FATAL_FAILURE(klaves_po_kusoch());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    if (GetParam().krok == 'c') {
        pis("\x03");
        ASSERT_EQ(hlasenie(), 128 + SIGINT) << "the parent did not end by Ctrl-C";
        // The shell has its prompt back, and the user types at once, while the program may still
        // be there: its modes, its line and its screen are the shell's from now on.
        const std::size_t pred = obrazovka.size();
        pis("ls\r");
        ASSERT_TRUE(cakaj_a_citaj([this] { return najdi_program(ptsname(pani)) < 0; }))
            << "the program lives on";
        cakaj_na_ticho();
        EXPECT_TRUE(rovnake(u_shellu(), terminal()))
            << (shell_s_editorom ? "changed the modes that the shell had set" : "left the terminal changed");
        EXPECT_EQ(necitane(), 3) << "threw away what was typed for the shell";
        // The terminal echoes the line where the user's modes hold by then, and su says on its way
        // out that it ended the session; nothing else may come.
        std::string potom = obrazovka.substr(pred);
        for (const std::string su : {"\r\nSession terminated, killing shell...", " ...killed.\r\n"}) {
            if (const auto kde = potom.find(su); spustil == rodic::su_c && kde != std::string::npos) {
                potom.erase(kde, su.size());
            }
        }
        if (potom.rfind("ls\r\n", 0) == 0) {
            potom.erase(0, 4);
        }
        EXPECT_EQ(potom, "") << "wrote on the shell's screen";
        EXPECT_FALSE(znacky) << "left the terminal marking pastes";
        EXPECT_EQ(ziadosti_o_znacky, 0U)
            << "asked to mark pastes a terminal that the shell takes back unseen";
        return;
    }
    pis("\x1a");
    if (GetParam().krok == 'k') {
        ASSERT_EQ(hlasenie(), SIGTSTP) << "the parent did not stop";
        ASSERT_TRUE(cakaj_a_citaj([this] { return bokom() && rovnake(u_shellu(), terminal()); }))
            << "still holds the terminal that the shell has taken back";
        // The parent killed, as `kill -9 %1` does: the program ends as by a hangup, and its screen
        // is the shell's, where nothing of the program's may come.
        const std::size_t pred = obrazovka.size();
        ASSERT_EQ(kill(program, SIGKILL), 0);
        prikaz('b');
        ASSERT_EQ(hlasenie(), 128 + SIGKILL) << "the parent was not killed";
        ASSERT_TRUE(cakaj_a_citaj([this] { return najdi_program(ptsname(pani)) < 0; }))
            << "the program lives on";
        cakaj_na_ticho();
        EXPECT_EQ(obrazovka.substr(pred), "") << "wrote on the shell's screen";
        EXPECT_TRUE(rovnake(u_shellu(), terminal())) << "changed the shell's terminal";
        return;
    }
    if (spustil == rodic::su_c) {
        // su holds Ctrl-Z back: nothing stops, and the wait goes on to its key.
        ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
        EXPECT_EQ(hlasenie(), -1) << "the job stopped";
        return;
    }
    ASSERT_EQ(hlasenie(), SIGTSTP) << "the parent did not stop";
    // A shell that has set modes of its own has taken the terminal whole; one that has not gets
    // the user's. The marks were never asked for: the program could not ask them off before the
    // shell took the terminal, nor after it without turning off the shell's own.
    ASSERT_TRUE(cakaj_a_citaj([this] { return bokom() && rovnake(u_shellu(), terminal()); }))
        << "still holds the terminal that the shell has taken back";
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "asked to mark pastes a terminal that the shell takes back unseen";
    ASSERT_NO_FATAL_FAILURE(riadok_pre_shell());
    tcflush(sluha, TCIFLUSH); // the shell reads its line
    prikaz('f');
    ASSERT_TRUE(cakaj_kym([this] { return stale_bezi() && kolko_vyziev() == 2 && v_rezime_klavesu(); }))
        << "not taken again, with the prompt shown again, after fg: " << ::testing::PrintToString(obrazovka);
    const auto posledna = obrazovka.rfind(vyzva);
    EXPECT_EQ(obrazovka.compare(posledna - 2, 2, "\r\n"), 0) << "shown again, but not on a line of its own";
    ASSERT_TRUE(cakaj_na_citanie());
    ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
}

INSTANTIATE_TEST_SUITE_P(
    Vlastna_relacia, TerminalOwnSession,
    ::testing::Values(vlastna_relacia{"SetsidCtrlCUnderBash", rodic::setsid_w, true, 'c'},
                      vlastna_relacia{"SetsidCtrlCUnderDash", rodic::setsid_w, false, 'c'},
                      vlastna_relacia{"SetsidCtrlZFgUnderBash", rodic::setsid_w, true, 'z'},
                      vlastna_relacia{"SetsidCtrlZFgUnderDash", rodic::setsid_w, false, 'z'},
                      vlastna_relacia{"SetsidCtrlZAtAQuestionUnderBash", rodic::setsid_w, true, 'q'},
                      vlastna_relacia{"SetsidCtrlZAtAQuestionUnderDash", rodic::setsid_w, false, 'q'},
                      vlastna_relacia{"SetsidCtrlZThenParentKilled", rodic::setsid_w, true, 'k'},
                      vlastna_relacia{"SetsidArrowKeyInPieces", rodic::setsid_w, false, 'e'},
                      vlastna_relacia{"SetsidCtrlZFgOnATerminalNumberedAbove255", rodic::setsid_w, false, 'z',
                                      true},
                      vlastna_relacia{"SuCtrlCUnderBash", rodic::su_c, true, 'c'},
                      vlastna_relacia{"SuCtrlCUnderDash", rodic::su_c, false, 'c'},
                      vlastna_relacia{"SuCtrlZHeldBackUnderBash", rodic::su_c, true, 'z'},
                      vlastna_relacia{"SuCtrlZHeldBackUnderDash", rodic::su_c, false, 'z'}),
    [](const auto& info) { return std::string(info.param.nazov); });

// setsid -f from a shell that stays: no ancestor of the program controls the terminal, and the
// shell that does reads it beside the program. The wait takes nothing from it and leaves it no
// one-key mode: it ends once the prompt is out.
class TerminalDetached : public Terminal {
protected:
    TerminalDetached() { spustil = rodic::setsid_f; }

    void SetUp() override
    {
        if (!spustac().empty()) {
            GTEST_SKIP() << "the program's process is the launcher's, under the launcher's name";
        }
        Terminal::SetUp();
    }
};

TEST_F(TerminalDetached, TheWaitTakesNothingFromTheShellsTerminal)
{
    for (const auto& [otazka, odpoved] :
         std::vector<std::pair<std::string, std::string>>{{"zadaj destinaciu", "Chorvatsko\r"},
                                                          {"zadaj pd", "7\r"},
                                                          {"odkial", "Bratislava\r"},
                                                          {"kam", "Split\r"}}) {
        ASSERT_TRUE(cakaj_na_text(otazka)) << obrazovka;
        pis(odpoved);
    }
    ASSERT_TRUE(cakaj_na_text(vyzva + "\r\n"))
        << "the wait held the terminal that the shell reads: " << obrazovka;
    ASSERT_TRUE(cakaj_a_citaj([this] { return najdi_program(ptsname(pani)) == -1; }))
        << "the program lives on";
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "asked to mark pastes a terminal that the shell reads";
}

// In a PID namespace of its own, as a container runs it: the leaders are outside, and as the
// namespace's first process the program is spared its own signals. Ctrl-C, Ctrl-\ and Ctrl-Z then
// fg behave as under a shell.
struct menny_priestor {
    const char* nazov;
    rodic ako;
    char krok; // 'c' Ctrl-C, 'q' Ctrl-\, 'z' Ctrl-Z, fg and a key
};

void PrintTo(const menny_priestor& m, std::ostream* os)
{
    *os << m.nazov;
}

// What unshare says when it cannot make a PID namespace with a /proc of its own (it takes root,
// and a / that is a mount point), or "" when it can.
std::string preco_nie_menny_priestor()
{
    std::string vypis;
    FILE* unshare = popen("unshare -pf --mount-proc true 2>&1", "r");
    if (unshare == nullptr) {
        return std::string("unshare could not be started: ") + std::strerror(errno);
    }
    std::array<char, 256> blok{};
    for (std::size_t n = 0; (n = std::fread(blok.data(), 1, blok.size(), unshare)) > 0;) {
        vypis.append(blok.data(), n);
    }
    const int stav = pclose(unshare);
    if (stav == 0) {
        return "";
    }
    while (!vypis.empty() && vypis.back() == '\n') {
        vypis.pop_back();
    }
    return vypis.empty() ? "unshare failed with wait status " + std::to_string(stav) : vypis;
}

class TerminalPidNamespace : public TerminalJob, public ::testing::WithParamInterface<menny_priestor> {
protected:
    TerminalPidNamespace() { spustil = GetParam().ako; }

    void SetUp() override
    {
        if (!spustac().empty()) {
            GTEST_SKIP() << "a launcher would be the namespace's first process, not the program";
        }
        if (const std::string dovod = preco_nie_menny_priestor(); !dovod.empty()) {
            GTEST_SKIP() << "no PID namespace can be made here: " << dovod;
        }
        TerminalJob::SetUp();
    }
};

TEST_P(TerminalPidNamespace, BehavesAsUnderAShell)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    const std::string terminal_programu = ptsname(pani);
    if (GetParam().krok != 'z') {
        const int signal = GetParam().krok == 'c' ? SIGINT : SIGQUIT;
        pis(GetParam().krok == 'c' ? "\x03" : "\x1c");
        ASSERT_TRUE(skonci()) << "the job did not end";
        EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 128 + signal) << stav;
        ASSERT_TRUE(cakaj_a_citaj([&] { return najdi_program(terminal_programu) == -1 && !znacky; }))
            << "the program lives on, or left the terminal marking pastes";
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
        pis("ls\r");
        EXPECT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the shell's line was read";
        return;
    }
    pis("\x1a");
    ASSERT_EQ(hlasenie(), SIGTSTP) << "the job did not stop";
    ASSERT_TRUE(cakaj_a_citaj([this] { return rovnake(na_zaciatku, terminal()) && !znacky; }))
        << "stopped with the terminal in one-key mode, or marking pastes";
    pis("ls\r");
    ASSERT_TRUE(cakaj_kym([this] { return necitane() == 3; })) << "the shell's line was read";
    tcflush(sluha, TCIFLUSH); // the shell reads its line
    const pid_t p = najdi_program(terminal_programu);
    const long pred = cas_procesora(p);
    std::this_thread::sleep_for(2s);
    EXPECT_LT(cas_procesora(p) - pred, 5) << "spins while the shell has the terminal";
    prikaz('f');
    ASSERT_TRUE(cakaj_kym([this] { return stale_bezi() && kolko_vyziev() == 2 && v_rezime_klavesu(); }))
        << "not taken again, with the prompt shown again, after fg: " << ::testing::PrintToString(obrazovka);
    ASSERT_TRUE(cakaj_na_citanie());
    ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
}

INSTANTIATE_TEST_SUITE_P(Menny_priestor, TerminalPidNamespace,
                         ::testing::Values(menny_priestor{"FirstProcessCtrlC", rodic::unshare, 'c'},
                                           menny_priestor{"FirstProcessCtrlBackslash", rodic::unshare, 'q'},
                                           menny_priestor{"FirstProcessCtrlZFgAndAKey", rodic::unshare, 'z'},
                                           menny_priestor{"UnderShCtrlC", rodic::unshare_sh, 'c'},
                                           menny_priestor{"UnderShCtrlZFgAndAKey", rodic::unshare_sh, 'z'}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// In a session of its own inside a PID namespace, the terminal is kept from outside it: who holds
// its foreground cannot be seen, and no stop of the job reaches the program. The wait never puts
// that terminal in one-key mode, nor asks it to mark pastes: a key alone does not end it, a line
// does. After Ctrl-Z the shell has its terminal as it left it, and after fg the line still ends
// the wait.
class TerminalPidNamespaceOwnSession : public TerminalPidNamespace {};

TEST_P(TerminalPidNamespaceOwnSession, NeverHoldsTheTerminalAndALineEndsTheWait)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was put in one-key mode";
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "the terminal was asked to mark pastes";
    if (GetParam().krok == 'z') {
        pis("\x1a");
        ASSERT_EQ(hlasenie(), SIGTSTP) << "the job did not stop";
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the shell's terminal was changed";
        prikaz('f');
    }
    pis("q");
    ASSERT_TRUE(stale_bezi()) << "a key ended the wait before its line did";
    pis("\r");
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    EXPECT_EQ(ziadosti_o_znacky, 0U) << "the terminal was asked to mark pastes";
}

INSTANTIATE_TEST_SUITE_P(Vlastna_relacia, TerminalPidNamespaceOwnSession,
                         ::testing::Values(menny_priestor{"UnderSetsidW", rodic::unshare_setsid_w, 'l'},
                                           menny_priestor{"UnderSetsidWCtrlZAndFg", rodic::unshare_setsid_w,
                                                          'z'},
                                           menny_priestor{"FirstProcess", rodic::unshare_setsid, 'l'}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// Output held with Ctrl-S at the wait, and a signal from elsewhere: it stops or ends the program
// at once, as it would one that never touched the terminal, without waiting on the held output.
struct pri_zadrzanom_vystupe {
    const char* nazov;
    int signal;
};

void PrintTo(const pri_zadrzanom_vystupe& p, std::ostream* os)
{
    *os << p.nazov;
}

class TerminalHeldOutputSignal : public TerminalJob,
                                 public ::testing::WithParamInterface<pri_zadrzanom_vystupe> {};

TEST_P(TerminalHeldOutputSignal, TakesEffectAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    pis("\x13");
    kill(program, GetParam().signal);
    if (GetParam().signal == SIGTSTP) {
        ASSERT_EQ(hlasenie(), SIGTSTP) << "did not stop while the output was held";
        EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "stopped with the terminal in one-key mode";
        pis("\x11");
        prikaz('f');
        ASSERT_TRUE(cakaj_kym([this] { return stale_bezi() && kolko_vyziev() == 2 && v_rezime_klavesu(); }));
        ASSERT_TRUE(cakaj_na_citanie());
        ASSERT_NO_FATAL_FAILURE(ukonci_klavesom());
        return;
    }
    ASSERT_TRUE(skonci()) << "did not end while the output was held";
    EXPECT_TRUE(WIFEXITED(stav) && WEXITSTATUS(stav) == 128 + GetParam().signal) << stav;
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
    pis("\x11");
}

INSTANTIATE_TEST_SUITE_P(Zadrzany_vystup, TerminalHeldOutputSignal,
                         ::testing::Values(pri_zadrzanom_vystupe{"TermEnds", SIGTERM},
                                           pri_zadrzanom_vystupe{"TstpStops", SIGTSTP}),
                         [](const auto& info) { return std::string(info.param.nazov); });

// setsid -w under a caller that ignores hangups, and the parent killed at the wait: the terminal
// is the shell's from then on. The program does not spin, and ends as a read of a hung-up
// terminal does under nohup, with its line.
class TerminalParentGone : public TerminalJob {
protected:
    TerminalParentGone()
    {
        spustil = rodic::setsid_w;
        ignorovane = {SIGHUP};
    }

    void SetUp() override
    {
        if (!spustac().empty()) {
            GTEST_SKIP() << "the program's process is the launcher's, under the launcher's name";
        }
        TerminalJob::SetUp();
    }
};

TEST_F(TerminalParentGone, EndsWithItsLineAndLeavesTheTerminal)
{
    ASSERT_NO_FATAL_FAILURE(dojdi_k_cakaniu());
    kill(program, SIGKILL);
    ASSERT_TRUE(skonci()) << "the parent did not end";
    ASSERT_TRUE(cakaj_a_citaj([this] { return najdi_program(ptsname(pani)) == -1; }))
        << "the program lives on: " << ::testing::PrintToString(obrazovka);
    EXPECT_NE(obrazovka.find("cestovka: klaves sa nepodarilo precitat: Input/output error\r\n"),
              std::string::npos)
        << obrazovka;
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
}

INSTANTIATE_TEST_SUITE_P(Drzany_vystup, TerminalHeldOutput,
                         ::testing::Values(po_klavese{"CtrlZStopsAndFgFinishes", "\x1a", true, 0},
                                           po_klavese{"CtrlCEnds", "\x03", false, 128 + SIGINT}),
                         [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
