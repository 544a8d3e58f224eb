/*
 * Plays the user of a program that runs on a pseudo-terminal: it types into one side, collects
 * what appears, and inspects the modes, the processes and the exit status. SetUp opens the
 * terminal and the pipes and forks. The child sets up its session and ends by running the program,
 * either directly or below a small job-control shell that reports to the test through one pipe and
 * takes orders through another. Output reaches the test through citaj, which adds it to obrazovka,
 * and the waiting helpers are built on it. A wait that reaps the child records that in skoncil,
 * which TearDown relies on before it kills and cleans up.
 */
#include "terminal.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

const std::string vyzva = "Pokracujte stlacenim lubovolneho klavesu . . .";

// Compares member by member, because a comparison of raw memory would also take in padding. Line
// speeds are not looked at.
bool rovnake(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

void odstran_znacky(std::string& text, std::size_t od, bool& zapnute, std::size_t& ziadosti)
{
    const std::string zapni = "\x1b[?2004h";
    const std::string vypni = "\x1b[?2004l";
    // Both requests are 8 bytes long, so one length serves for either. After an erase the search
    // goes on from the same place, where a second request may now begin. A request cut off at the
    // end of the text fails both comparisons and stays, to be recognised once its last byte has
    // been appended.
    for (std::size_t i = text.find("\x1b[?2004", od); i != std::string::npos;
         i = text.find("\x1b[?2004", i)) {
        if (text.compare(i, zapni.size(), zapni) == 0 || text.compare(i, vypni.size(), vypni) == 0) {
            zapnute = text[i + zapni.size() - 1] == 'h';
            ++ziadosti;
            text.erase(i, zapni.size());
        } else {
            ++i;
        }
    }
}

void Terminal::SetUp()
{
    if (na_windows()) {
        GTEST_SKIP() << "the Windows build pauses through its command processor, not a POSIX terminal";
    }
    ASSERT_EQ(openpty(&pani, &sluha, nullptr, nullptr, nullptr), 0);
    // The kernel numbers the terminals of /proc's stat above 255 in two parts: the program must
    // put them together.
    while (vysoke_cislo) {
        unsigned cislo = 0;
        ASSERT_EQ(ioctl(pani, TIOCGPTN, &cislo), 0);
        if (cislo >= 256) {
            break;
        }
        // The low-numbered pair stays open so that its number remains taken and the next openpty
        // has to go higher. TearDown releases them all.
        obsadene.push_back(pani);
        obsadene.push_back(sluha);
        ASSERT_EQ(openpty(&pani, &sluha, nullptr, nullptr, nullptr), 0)
            << "no terminal numbered 256 or above";
    }
    ASSERT_EQ(tcgetattr(sluha, &na_zaciatku), 0);
    if (tostop) {
        // The flag goes into na_zaciatku as well as the terminal, so later comparisons with the
        // starting modes expect it.
        na_zaciatku.c_lflag |= TOSTOP;
        ASSERT_EQ(tcsetattr(sluha, TCSANOW, &na_zaciatku), 0);
    }
    ASSERT_NO_FATAL_FAILURE(pred_spustenim());
    // A skip inside pred_spustenim returns only from that function, so SetUp has to stop here
    // itself before it forks.
    if (IsSkipped()) {
        return;
    }
    // These pipes must exist before the fork for both sides to share them. Close-on-exec keeps the
    // ends out of the program; the copy that dup2 makes for its standard output does not carry the
    // flag.
    ASSERT_EQ(pipe2(rura.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(prikazy.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(hlasenia.data(), O_CLOEXEC), 0);
    if (shell_zanikol) {
        // An orphan goes to its nearest subreaper ancestor, so the job becomes the test's child
        // when its shell exits, and waitpid works on it. This has to be in force before that shell
        // can exit.
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    pid = fork();
    ASSERT_GE(pid, 0);
    // Nothing in this branch returns: each of the three calls ends in running the program or in
    // _exit, so the child never goes on into the test's own code.
    if (pid == 0) {
        zaloz_relaciu();
        if (ako_uloha) {
            ved_ulohu();
        }
        if (shell_zanikol) {
            opust_ulohu();
        }
        spusti_na_terminali();
    }
    // The parent gives up the ends that belong to the child. Its own writing ends would otherwise
    // keep rura and hlasenia from ever reporting their end.
    for (int* fd : {&rura.at(1), &prikazy.at(0), &hlasenia.at(1)}) {
        zatvor(*fd);
    }
    // With nobody writing to it, the pipe would report a hang-up to each poll, and citaj would
    // return at once with nothing read. Closing sets the descriptor to -1, which poll passes over.
    if (kam_vystup != vystup::rura && !chyby_do_rury) {
        zatvor(rura[0]);
    }
    if (ako_uloha) {
        program = hlasenie();
        ASSERT_GT(program, 0) << "the job did not start";
    }
    if (shell_zanikol) {
        // The program is the test's to wait for now.
        vodca = pid;
        pid = hlasenie();
        ASSERT_GT(pid, 0) << "the job did not start";
    }
}

void Terminal::TearDown()
{
    // The report comes first, while the processes and the terminal that it describes are still
    // there.
    if (HasFailure() && pani >= 0) {
        ADD_FAILURE() << co_videl();
    }
    if (vodca > 0) {
        kill(vodca, SIGKILL);
        waitpid(vodca, nullptr, 0);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // The negative number addresses the whole process group, so children that the job started in
    // its group go too.
    if (program > 0) {
        kill(-program, SIGKILL);
    }
    // A process already reaped must not be signalled, because its number may by then belong to
    // another one.
    if (pid > 0 && !skoncil) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The files carry the number of the process that ran spusti_na_terminali: pid when the program
    // was started directly, program when it was a job. Both are tried, and removing a file that is
    // not there does no harm.
    for (const pid_t spustil_program : {pid, program}) {
        for (const char* pripona : {".sh", ".mk", ".program"}) {
            if (spustil_program > 0) {
                std::remove((subory_spustenia(spustil_program) + pripona).c_str());
            }
        }
    }
    for (int* fd : {&pani, &sluha, &rura.at(0), &prikazy.at(1), &hlasenia.at(0)}) {
        zatvor(*fd);
    }
    for (int& fd : obsadene) {
        zatvor(fd);
    }
}

zdrzane_volanie::zdrzane_volanie(const char* co)
{
    std::string vzor = ::testing::TempDir() + "cestovka_zdrzane_XXXXXX";
    // mkdtemp writes the final name over the X characters in place, hence the writable buffer.
    if (mkdtemp(vzor.data()) != nullptr) {
        priecinok = vzor;
    }
    EXPECT_FALSE(priecinok.empty()) << "no folder for the held call";
    // The environment is copied at fork, so the program sees these two settings only if this
    // object exists before SetUp forks, and removing them later does not change a program already
    // running.
    setenv("CESTOVKA_ZDRZANE", priecinok.c_str(), 1);
    setenv("CESTOVKA_ZDRZAT", co, 1);
}

zdrzane_volanie::~zdrzane_volanie()
{
    unsetenv("CESTOVKA_ZDRZANE");
    unsetenv("CESTOVKA_ZDRZAT");
    std::error_code chyba;
    std::filesystem::remove_all(priecinok, chyba);
}

bool zdrzane_volanie::drzi() const
{
    std::error_code chyba;
    // The folder carries the signals between the two processes: the file drzi says that the call
    // is being held, and pusti creates dalej to release it. The error code keeps a failed lookup
    // from throwing.
    return std::filesystem::exists(priecinok + "/drzi", chyba);
}

void zdrzane_volanie::pusti() const
{
    std::ofstream(priecinok + "/dalej").put('\n');
}

std::string Terminal::co_videl()
{
    cakaj_na_ticho();
    std::ostringstream sprava;
    sprava << "what the row saw at its failure:\n";
    // Peeked at, not reaped: TearDown still waits for it.
    siginfo_t ako{};
    if (skoncil) {
        sprava << "  " << (ako_uloha ? "the job's shell" : "the program") << " had ended: "
               << (WIFEXITED(stav)     ? "status " + std::to_string(WEXITSTATUS(stav))
                   : WIFSIGNALED(stav) ? "signal " + std::to_string(WTERMSIG(stav))
                                       : "wait status " + std::to_string(stav))
               << (ako_uloha ? " (the job's status, or 128 and its signal)" : "") << '\n';
    } else if (pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &ako, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ako.si_pid == pid) {
        sprava << "  " << (ako_uloha ? "the job's shell" : "the program")
               << " has ended: " << (ako.si_code == CLD_EXITED ? "status " : "signal ") << ako.si_status
               << '\n';
    }
    struct stat nas = {};
    if (fstat(sluha, &nas) == 0) {
        // The kernel's number of the terminal, as /proc/PID/stat gives it.
        const auto vedlajsie = static_cast<long>(minor(nas.st_rdev));
        // The low 8 bits of the minor number stay in place, the major number starts at bit 8, and
        // the rest of the minor number starts at bit 20. For major 136 and minor 300 that is 34816
        // + 44 + 1048576 = 1083436.
        const long cislo = (static_cast<long>(major(nas.st_rdev)) << 8U) | (vedlajsie & 0xff) |
                           ((vedlajsie & ~0xffL) << 12U);
        std::error_code chyba;
        for (const auto& adresar : std::filesystem::directory_iterator("/proc", chyba)) {
            std::ifstream subor(adresar.path() / "stat");
            std::string riadok;
            // A process may end between the listing and the read, and is then passed over. The
            // last closing parenthesis is the one that ends the name, as a name may itself contain
            // spaces and parentheses.
            if (!std::getline(subor, riadok) || riadok.rfind(')') == std::string::npos) {
                continue;
            }
            // After the name: state, parent, group, session, terminal.
            std::istringstream polia(riadok.substr(riadok.rfind(')') + 2));
            std::string stav_procesu;
            long rodic = 0;
            long skupina = 0;
            long relacia = 0;
            long terminal_procesu = 0;
            polia >> stav_procesu >> rodic >> skupina >> relacia >> terminal_procesu;
            if (terminal_procesu != cislo) {
                continue;
            }
            std::ifstream volanie(adresar.path() / "syscall");
            std::string cislo_volania;
            volanie >> cislo_volania;
            sprava << "  pid " << adresar.path().filename().string() << ' '
                   << riadok.substr(riadok.find('('), riadok.rfind(')') - riadok.find('(') + 1) << ": state "
                   << stav_procesu << ", parent " << rodic << ", group " << skupina << ", session " << relacia
                   << ", system call " << cislo_volania << '\n';
        }
    }
    // The order of the tests below matters: the shell's modes also have ICANON and ECHO off, so
    // they must be recognised before the general one-key case.
    const termios t = terminal();
    sprava << "  the terminal: foreground group " << tcgetpgrp(pani) << ", modes "
           << (rovnake(t, na_zaciatku)                 ? "as at the start"
               : rovnake(t, rezim_shellu(na_zaciatku)) ? "the shell's line editing"
               : (t.c_lflag & (ICANON | ECHO)) == 0    ? "one-key"
                                                       : "changed")
           << " (ICANON " << ((t.c_lflag & ICANON) != 0) << ", ECHO " << ((t.c_lflag & ECHO) != 0)
           << ", ISIG " << ((t.c_lflag & ISIG) != 0) << ", VMIN " << static_cast<int>(t.c_cc[VMIN])
           << ", VTIME " << static_cast<int>(t.c_cc[VTIME]) << "), "
           << (znacky ? "marking pastes" : "not marking pastes") << " after " << ziadosti_o_znacky
           << " requests";
    int necitane = -1;
    if (ioctl(sluha, FIONREAD, &necitane) == 0) {
        sprava << ", " << necitane << " bytes typed and unread";
    }
    sprava << "\n  the screen: " << ::testing::PrintToString(obrazovka) << '\n';
    return sprava.str();
}

// The child builds the name from getpid() and TearDown from the number that it got for that
// process, so both arrive at the same files without passing a path between them.
std::string Terminal::subory_spustenia(pid_t spusta)
{
    return ::testing::TempDir() + "cestovka_" + std::to_string(spusta);
}

// Setting the descriptor to -1 makes a second call harmless, which matters because a test may
// close an end early and TearDown then goes over it again.
void Terminal::zatvor(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void Terminal::zaloz_relaciu()
{
    // The child's copy of pani must go, or closing it in the test would not hang up the terminal.
    // setsid comes before TIOCSCTTY because only a session leader without a terminal can take one.
    // With cudzi_terminal and no job, the session is left with no controlling terminal.
    close(pani);
    setsid();
    terminal_shellu = sluha;
    if (cudzi_terminal && ako_uloha) {
        int jeho_pani = -1;
        if (openpty(&jeho_pani, &terminal_shellu, nullptr, nullptr, nullptr) != 0) {
            _exit(122);
        }
        // The shell keeps the other side of its own terminal open, since closing it would hang
        // that terminal up, but the program must not inherit either side.
        fcntl(jeho_pani, F_SETFD, FD_CLOEXEC);
        fcntl(terminal_shellu, F_SETFD, FD_CLOEXEC);
    }
    if (!cudzi_terminal || ako_uloha) {
        ioctl(terminal_shellu, TIOCSCTTY, 0);
    }
}

void Terminal::spusti_na_terminali()
{
    dup2(sluha, STDIN_FILENO);
    switch (kam_vystup) {
    case vystup::terminal:
        dup2(sluha, STDOUT_FILENO);
        break;
    case vystup::rura:
        dup2(rura[1], STDOUT_FILENO);
        break;
    case vystup::plne_zariadenie:
        dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        break;
    case vystup::zatvoreny:
        close(STDOUT_FILENO);
        break;
    }
    dup2(chyby_do_rury ? rura[1] : sluha, STDERR_FILENO);
    if (chyby_prec) {
        dup2(open("/dev/null", O_WRONLY | O_CLOEXEC), STDERR_FILENO);
    }
    close(sluha);
    if (neblokujuci) {
        // The flag belongs to the open file description, which the fork shares, so the test's own
        // reads from sluha no longer block either.
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    const rlimit bez_vypisu_pamate{0, 0};
    setrlimit(RLIMIT_CORE, &bez_vypisu_pamate);
    // Ignored signals stay ignored across fork and exec, and zacni_ulohu ignores SIGTTOU for the
    // shell's sake. The defaults are restored first, so that just the signals in ignorovane remain
    // ignored.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) {
        signal(s, SIG_DFL);
    }
    for (const int s : ignorovane) {
        signal(s, SIG_IGN);
    }
    setenv("TERM", typ_terminalu, 1);
    if (nacitat_skor != nullptr) {
        setenv("LD_PRELOAD", nacitat_skor, 1);
        // AddressSanitizer wants its runtime first; the library only stands in for tcsetattr.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // The setting is appended, so options already in the environment are kept; with none, the
        // value is simply :verify_asan_link_order=0.
        setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    }
    std::vector<std::string> spustit = prikaz_programu();
    // A script read from a file, a recipe and a subprocess each fork the program and wait for it.
    const std::string vlastny = subory_spustenia(getpid());
    const std::string skript = vlastny + ".sh";
    const std::string makefile = vlastny + ".mk";
    switch (spustil) {
    case rodic::shell:
        break;
    // The trailing sh becomes the script's $0, which leaves the whole command of the program to
    // "$@".
    case rodic::sh_c:
        // "; true" keeps the shell from handing its own process over to the program.
        spustit.insert(spustit.begin(), {"sh", "-c", "\"$@\"; true", "sh"});
        break;
    case rodic::skript_bash:
    case rodic::skript_dash:
        zapis(skript, "\"$@\"\n");
        spustit.insert(spustit.begin(), {spustil == rodic::skript_bash ? "bash" : "dash", skript});
        break;
    case rodic::make: {
        // Each word is put in single quotes for the shell that make starts, so no word may contain
        // a single quote, nor a dollar sign, which make would expand first. The recipe line has to
        // begin with a tab.
        std::string recept;
        for (const std::string& slovo : spustit) {
            recept += " '" + slovo + "'";
        }
        zapis(makefile, "all:\n\t@" + recept + "\n");
        spustit = {"make", "-s", "-f", makefile};
        break;
    }
    case rodic::python:
        spustit.insert(spustit.begin(),
                       {"python3", "-c", "import subprocess, sys; sys.exit(subprocess.call(sys.argv[1:]))"});
        break;
    case rodic::setsid_w:
        spustit.insert(spustit.begin(), {"setsid", "-w"});
        break;
    case rodic::setsid_f:
        // The shell stays with the terminal, reading nothing, while the program goes on without it.
        spustit.insert(spustit.begin(), {"sh", "-c", "setsid -f \"$@\"; exec sleep 600", "sh"});
        break;
    case rodic::unshare:
        spustit.insert(spustit.begin(), {"unshare", "-pf", "--mount-proc"});
        break;
    case rodic::unshare_sh:
        spustit.insert(spustit.begin(), {"unshare", "-pf", "--mount-proc", "sh", "-c", "\"$@\"; true", "sh"});
        break;
    case rodic::unshare_setsid_w:
        spustit.insert(spustit.begin(),
                       {"unshare", "-pf", "--mount-proc", "sh", "-c", "setsid -w \"$@\"; true", "sh"});
        break;
    case rodic::unshare_setsid:
        spustit.insert(spustit.begin(), {"unshare", "-pf", "--mount-proc", "setsid"});
        break;
    case rodic::su_c: {
        // nobody may be unable to reach into the folder that the program was built in: it runs a copy.
        const std::string kopia = vlastny + ".program";
        std::error_code chyba;
        // The program's path must be the last word of the command, since that word is the one
        // copied and replaced.
        std::filesystem::copy_file(spustit.back(), kopia, std::filesystem::copy_options::overwrite_existing,
                                   chyba);
        std::filesystem::permissions(kopia,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec,
                                     chyba);
        spustit.back() = kopia;
        std::string riadok_shellu;
        for (const std::string& slovo : spustit) {
            riadok_shellu += " '" + slovo + "'";
        }
        spustit = {"su", "-s", "/bin/sh", "-c", riadok_shellu, "nobody"};
        break;
    }
    }
    spusti_prikaz(spustit);
}

termios rezim_shellu(const termios& pouzivatelov)
{
    termios t = pouzivatelov;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    // A read returns as soon as one byte is there, with no timer. Disabling VLNEXT lets Ctrl-V
    // through as an ordinary byte, and clearing ICRNL leaves Return as a carriage return.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cc[VLNEXT] = _POSIX_VDISABLE;
    return t;
}

void Terminal::zapis(const std::string& cesta, const std::string& obsah)
{
    FILE* subor = std::fopen(cesta.c_str(), "w");
    // fclose is checked too, because buffered text may fail to be written only then. The child
    // leaves by _exit, which skips the exit handlers and the buffered output inherited from the
    // test. The codes 122 to 126 each belong to one place of failure.
    if (subor == nullptr || std::fputs(obsah.c_str(), subor) < 0 || std::fclose(subor) != 0) {
        _exit(126);
    }
}

pid_t Terminal::zacni_ulohu()
{
    // A shell ignores SIGTTOU, so that it can take the terminal back from a stopped job.
    signal(SIGTTOU, SIG_IGN);
    const pid_t shell = getpid();
    const pid_t uloha = fork();
    if (uloha == 0) {
        // The child and the shell both set the group and the foreground, as either may run first
        // after the fork. The child is in a background group when it calls tcsetpgrp, and the
        // inherited ignoring of SIGTTOU keeps that call from stopping it.
        setpgid(0, 0);
        if (!zacina_v_pozadi) {
            tcsetpgrp(terminal_shellu, getpid());
        }
        // A shell that exits at once has gone before its job runs: a job stopped while its shell
        // still lived would be hung up as its group is orphaned.
        while (shell_zanikol && getppid() == shell) {
            // The parent's number changes once the shell has exited and the job has been handed to
            // the test, which ends this wait.
            std::this_thread::sleep_for(1ms);
        }
        spusti_na_terminali();
    }
    setpgid(uloha, uloha);
    if (!zacina_v_pozadi) {
        tcsetpgrp(terminal_shellu, uloha);
    }
    // Reported only after the group exists, so the test can signal the group as soon as it has the
    // number.
    hlas(uloha);
    return uloha;
}

void Terminal::ved_ulohu()
{
    const pid_t uloha = zacni_ulohu();
    int stav_ulohy = 0;
    const termios svoj = rezim_shellu(na_zaciatku);
    // The shell's line editor marks pastes from when it takes the terminal from its job until it
    // gives the job the foreground again; a job in the background leaves the marks as they are.
    bool v_popredi = !zacina_v_pozadi;
    const auto znacky_shellu = [this](const char* ziadost) {
        // Both requests are exactly 8 bytes long.
        if (shell_znacky && write(terminal_shellu, ziadost, 8) != 8) {
            _exit(123);
        }
    };
    // WUNTRACED makes waitpid return for stops as well as for the end, so each round handles one
    // stop and the loop is left when the job exits or is killed.
    while (waitpid(uloha, &stav_ulohy, WUNTRACED) == uloha && WIFSTOPPED(stav_ulohy)) {
        tcsetpgrp(terminal_shellu, getpgrp());
        if (shell_s_editorom) {
            tcsetattr(terminal_shellu, TCSANOW, &svoj);
        }
        if (v_popredi) {
            znacky_shellu("\x1b[?2004h");
        }
        // The report comes after the terminal and the modes have changed hands, so a test that has
        // received it can already examine the shell's state. The read below then holds the shell
        // until prikaz sends an order.
        hlas(WSTOPSIG(stav_ulohy));
        char co = 0;
        if (read(prikazy[0], &co, 1) != 1) {
            _exit(125);
        }
        // Remembered for the next stop: a job continued with b never had the marks turned off, so
        // a stop in the background must not turn them on again.
        v_popredi = co == 'f';
        if (co == 'f') {
            znacky_shellu("\x1b[?2004l");
            if (shell_s_editorom) {
                tcsetattr(terminal_shellu, TCSANOW, &na_zaciatku);
            }
            tcsetpgrp(terminal_shellu, uloha);
        }
        // Continuing comes last, so that a job brought back with f wakes with its modes and the
        // foreground already in place.
        kill(-uloha, SIGCONT);
    }
    // A normal exit keeps its status, and a death by signal is added to 128: SIGINT, number 2,
    // gives 130.
    const int koniec_ulohy = WIFEXITED(stav_ulohy) ? WEXITSTATUS(stav_ulohy) : 128 + WTERMSIG(stav_ulohy);
    if (shell_zostava) {
        // Its prompt back, as a shell has it once its job ends: the terminal in its hands and its
        // own modes set. What the job left running in a session of its own lives on beside it.
        tcsetpgrp(terminal_shellu, getpgrp());
        if (shell_s_editorom) {
            tcsetattr(terminal_shellu, TCSANOW, &svoj);
        }
        hlas(koniec_ulohy);
        for (;;) {
            pause();
        }
    }
    _exit(koniec_ulohy);
}

void Terminal::opust_ulohu()
{
    const pid_t shell = fork();
    if (shell == 0) {
        zacni_ulohu();
        _exit(0);
    }
    // Reaps the short-lived shell, then stays on as the session's leader until TearDown kills it
    // through vodca. Its exit would take the controlling terminal away from the session.
    waitpid(shell, nullptr, 0);
    for (;;) {
        pause();
    }
}

void Terminal::hlas(int cislo)
{
    if (write(hlasenia[1], &cislo, sizeof cislo) != sizeof cislo) {
        _exit(124);
    }
}

int Terminal::hlasenie()
{
    pollfd sledovany{hlasenia[0], POLLIN, 0};
    int cislo = -1;
    // Waits at most ten seconds. Process numbers, signals and statuses are never negative, so -1
    // can stand for no report.
    if (poll(&sledovany, 1, 10000) != 1 || read(hlasenia[0], &cislo, sizeof cislo) != sizeof cislo) {
        return -1;
    }
    return cislo;
}

void Terminal::prikaz(char co)
{
    ASSERT_EQ(write(prikazy[1], &co, 1), 1);
}

void Terminal::zaves()
{
    zatvor(pani);
}

void Terminal::zatvor_citanie_vystupu()
{
    zatvor(rura[0]);
}

std::size_t Terminal::kolko_vyziev() const
{
    std::size_t kolko = 0;
    for (std::size_t i = obrazovka.find(vyzva); i != std::string::npos; i = obrazovka.find(vyzva, i + 1)) {
        ++kolko;
    }
    return kolko;
}

void Terminal::pis(const std::string& text)
{
    ASSERT_EQ(write(pani, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void Terminal::pis_po_kusoch(const std::vector<std::string>& kusy, std::chrono::milliseconds medzera,
                             std::chrono::steady_clock::time_point predtym)
{
    // A piece may reach the terminal as late as its write returns, and the one before it as
    // early as that one's write began.
    using hodiny = std::chrono::steady_clock;
    najdlhsia_medzera = {};
    for (std::size_t i = 0; i < kusy.size(); ++i) {
        if (i > 0) {
            std::this_thread::sleep_for(medzera);
        }
        const auto zaciatok = hodiny::now();
        pis(kusy[i]);
        // The gap is taken from the start of the previous write to the end of this one, its
        // longest possible value: a write begun at 0 ms and a next one that returns at 152 ms
        // count as 152. A default predtym means that nothing came before; a caller's own time
        // makes the first piece count too.
        if (predtym != hodiny::time_point{}) {
            najdlhsia_medzera = std::max(najdlhsia_medzera, hodiny::now() - predtym);
        }
        predtym = zaciatok;
    }
}

bool Terminal::medzera_natiahnuta()
{
    // A gap equal to the limit already counts as stretched: 249 ms is judged, 250 ms is not.
    if (najdlhsia_medzera < cas_na_zvysok) {
        return false;
    }
    std::cout << "the machine held a key's pieces "
              << std::chrono::duration_cast<std::chrono::milliseconds>(najdlhsia_medzera).count()
              << " ms apart, past the " << cas_na_zvysok.count() << " ms the program waits for the rest\n";
    return true;
}

void Terminal::znova()
{
    // TearDown needs the old process numbers and skoncil, so the fields are reset only afterwards.
    // A skoncil left true would keep the next process from being killed.
    TearDown();
    stav = 0;
    skoncil = false;
    pid = -1;
    program = -1;
    vodca = -1;
    obrazovka.clear();
    z_rury.clear();
    znacky = false;
    ziadosti_o_znacky = 0;
    najdlhsia_medzera = {};
    SetUp();
}

termios Terminal::terminal()
{
    termios t{};
    EXPECT_EQ(tcgetattr(sluha, &t), 0);
    return t;
}

bool Terminal::v_rezime_klavesu()
{
    return (terminal().c_lflag & (ICANON | ECHO)) == 0;
}

template <typename Podmienka> bool Terminal::citaj_kym(Podmienka podmienka, std::chrono::milliseconds limit)
{
    const auto koniec = std::chrono::steady_clock::now() + limit;
    while (!podmienka()) {
        // Gives up before the limit too when citaj wakes without data, as when the pipe has only
        // its end to report.
        if (!citaj(koniec)) {
            return false;
        }
    }
    return true;
}

bool Terminal::cakaj_na_text(const std::string& text, std::chrono::milliseconds limit)
{
    return citaj_kym([&] { return obrazovka.find(text) != std::string::npos; }, limit);
}

bool Terminal::cakaj_na_vyzvy(std::size_t kolko)
{
    // Ctrl-Z and Ctrl-C discard output not yet read from the terminal: read it before the next key.
    return citaj_kym([&] { return kolko_vyziev() >= kolko; }, lehota(std::chrono::seconds(10)));
}

bool Terminal::citaj(std::chrono::steady_clock::time_point koniec)
{
    const auto zostava =
        std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
    // The rest is cut down to whole milliseconds, so less than one counts as no time left.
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
            // A request may have come in two reads: look again at the end of the last one.
            const std::size_t od = obrazovka.size() > 8 ? obrazovka.size() - 8 : 0;
            // Looking back 8 bytes is enough for a split request: if 7 of its 8 bytes ended the
            // last read, the search still starts before its first byte.
            obrazovka.append(blok.data(), static_cast<std::size_t>(n));
            odstran_znacky(obrazovka, od, znacky, ziadosti_o_znacky);
            if (s.fd == rura[0]) {
                // Kept as it came, so requests to mark pastes are still in this copy.
                z_rury.append(blok.data(), static_cast<std::size_t>(n));
            }
            nieco = true;
        }
    }
    return nieco;
}

// With VMIN and VTIME at 0 the read returns at once even when nothing is there, and takes at most
// 64 bytes. The modes are not put back, so any comparison with na_zaciatku has to come before this
// call.
std::string Terminal::zvysok_vstupu()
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

// To be called only while the process has not been reaped: a further waitpid would fail, which
// reads here as still running.
bool Terminal::stale_bezi()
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

void Terminal::cakaj_na_ticho()
{
    while (citaj(std::chrono::steady_clock::now() + 100ms)) {}
}

bool Terminal::skonci(std::chrono::milliseconds limit)
{
    const auto koniec = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < koniec) {
        const pid_t r = waitpid(pid, &stav, WNOHANG);
        if (r == pid) {
            skoncil = true;
            // Output written just before the end may still be on its way, so it is collected
            // before the caller looks at the screen.
            cakaj_na_ticho();
            return true;
        }
        // Reading between the checks keeps the program from blocking on a full terminal or pipe,
        // which would stop it from ending.
        citaj(std::chrono::steady_clock::now() + 20ms);
    }
    return false;
}

void Terminal::skoncil_so_stavom_0()
{
    ASSERT_TRUE(skonci()) << "the key did not end the wait";
    ASSERT_TRUE(WIFEXITED(stav));
    EXPECT_EQ(WEXITSTATUS(stav), 0);
}

void Terminal::ukonci_klavesom()
{
    pis("q");
    ASSERT_NO_FATAL_FAILURE(skoncil_so_stavom_0());
    EXPECT_TRUE(rovnake(na_zaciatku, terminal())) << "the terminal was left changed";
}

void Terminal::dojdi_k_cakaniu()
{
    ASSERT_TRUE(cakaj_na_text("zadaj destinaciu")) << obrazovka;
    // Each answer waits for its question. The carriage return is what the Return key sends; the
    // terminal's ICRNL mode turns it into the line end that the program reads.
    pis("Chorvatsko\r");
    ASSERT_TRUE(cakaj_na_text("zadaj pd")) << obrazovka;
    pis("7\r");
    ASSERT_TRUE(cakaj_na_text("odkial")) << obrazovka;
    pis("Bratislava\r");
    ASSERT_TRUE(cakaj_na_text("kam")) << obrazovka;
    pis("Split\rnapisane vopred\r");
    ASSERT_TRUE(cakaj_na_text("cena spolu")) << obrazovka;
    ASSERT_TRUE(cakaj_na_text(vyzva)) << obrazovka;
    // Taking the terminal throws away what was typed before it, so a key comes only once the
    // program reads.
    ASSERT_TRUE(cakaj_na_citanie()) << "the program did not wait for a key";
    ASSERT_TRUE(stale_bezi()) << "the program did not wait for a key: " << obrazovka;
}

bool Terminal::cakaj_a_citaj(const std::function<bool()>& podmienka)
{
    const auto koniec = std::chrono::steady_clock::now() + lehota(10s);
    while (!podmienka()) {
        if (std::chrono::steady_clock::now() > koniec) {
            return false;
        }
        // The result is ignored, unlike in citaj_kym, because the condition may come true without
        // any output. It is checked again at least about every 10 ms.
        citaj(std::min(koniec, std::chrono::steady_clock::now() + 10ms));
    }
    return true;
}

bool Terminal::cakaj_na_citanie()
{
    // Copied into a string at once, as ptsname returns a buffer that its next call overwrites.
    const std::string cesta = ptsname(pani);
    return cakaj_a_citaj([&] { return niekto_cita(cesta); });
}
