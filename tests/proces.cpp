/*
 * Runs the program under test in a child process and collects its output, its errors and how it
 * ended, with helpers that look into /proc to see what a running process is doing. spusti makes
 * three pipes and forks; the child puts them on its standard descriptors and becomes the command
 * that prikaz_programu builds from the environment. The parent then feeds input and drains both
 * outputs in one poll loop until all three pipes are closed or the time is up, and reaps the child
 * last. A descriptor variable of -1 means closed throughout that loop.
 */
#include "proces.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unset variable and one set to nothing both come back as "", so callers treat them alike.
std::string premenna(const char* meno)
{
    const char* hodnota = std::getenv(meno);
    return hodnota == nullptr ? std::string() : std::string(hodnota);
}

} // namespace

std::string spustac()
{
    return premenna("CESTOVKA_LAUNCHER");
}

// With CESTOVKA_LEHOTY_KRAT at 3, a limit of 60 s becomes 180 s. A value that does not start with
// a number makes std::stoi throw.
std::chrono::milliseconds lehota(std::chrono::milliseconds limit)
{
    const std::string krat = premenna("CESTOVKA_LEHOTY_KRAT");
    return krat.empty() ? limit : limit * std::stoi(krat);
}

bool na_windows()
{
    return premenna("CESTOVKA_PLATFORM") == "windows";
}

std::vector<std::string> prikaz_programu(const std::vector<std::string>& argumenty)
{
    // The launcher may carry options of its own ("valgrind -q ..."): split it at blanks.
    std::vector<std::string> prikaz;
    // Quotes mean nothing to this split, so a launcher path with a blank in it would fall apart.
    // An empty launcher yields no words, and the program comes first.
    std::istringstream slova(spustac());
    for (std::string slovo; slova >> slovo;) {
        prikaz.push_back(slovo);
    }
    const std::string program = premenna("CESTOVKA_EXE");
    prikaz.push_back(program.empty() ? std::string(CESTOVKA_EXE) : program);
    prikaz.insert(prikaz.end(), argumenty.begin(), argumenty.end());
    return prikaz;
}

std::vector<std::string> co_robia(const std::string& cesta)
{
    std::vector<std::string> volania;
    std::error_code chyba;
    for (const auto& proces : std::filesystem::directory_iterator("/proc", chyba)) {
        const std::string meno = proces.path().filename().string();
        std::error_code ziadna;
        // Process directories have names of digits alone. A link that cannot be read, because the
        // process is gone or belongs to another user, gives an empty path, which does not match
        // the terminal and is passed over.
        if (meno.find_first_not_of("0123456789") != std::string::npos ||
            std::filesystem::read_symlink(proces.path() / "fd" / "0", ziadna) != cesta) {
            continue;
        }
        std::ifstream subor(proces.path() / "syscall");
        std::string cislo;
        std::string fd;
        std::string kolko;
        // The line holds the call's number and then its arguments in hexadecimal. The first is the
        // descriptor for a read; the second is the count of descriptors for a ppoll, so "0x0"
        // there means it waits for time alone. A running process gives the one word "running", and
        // the other two stay empty.
        subor >> cislo >> fd >> kolko;
        // A poll of no descriptor is a sleep.
        volania.push_back(cislo == std::to_string(SYS_read) && fd == "0x0"       ? "read"
                          : cislo == std::to_string(SYS_ppoll) && kolko == "0x0" ? "sleep"
                          : cislo == std::to_string(SYS_ppoll)                   ? "poll"
                          : cislo == std::to_string(SYS_clock_nanosleep)         ? "sleep"
#if defined(SYS_poll)
                          : cislo == std::to_string(SYS_poll)      ? "poll"
                          : cislo == std::to_string(SYS_nanosleep) ? "sleep"
#endif
                                                                   : cislo);
    }
    return volania;
}

bool niekto_cita(const std::string& cesta)
{
    const std::vector<std::string> volania = co_robia(cesta);
    return std::any_of(volania.begin(), volania.end(),
                       [](const std::string& v) { return v == "read" || v == "poll"; });
}

// Takes the command by value because argv points into its strings, which must stay alive and
// writable until execvp replaces the process.
void spusti_prikaz(std::vector<std::string> prikaz)
{
    std::vector<char*> argv;
    argv.reserve(prikaz.size() + 1);
    // execvp takes its arguments as char*.
    std::transform(prikaz.begin(), prikaz.end(), std::back_inserter(argv),
                   // cppcheck-suppress constParameterReference
                   [](std::string& cast) { return cast.data(); });
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached when execvp fails. _exit skips the exit handlers and stream buffers copied from the
    // parent, which would otherwise run or be written a second time; 127 is the shell's status for
    // a command not found.
    _exit(127);
}

namespace {

// Setting -1 makes a second call harmless and takes the descriptor out of the poll, which ignores
// negative ones.
void zatvor(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Puts a file where a standard descriptor is, or ends the child.
void presmeruj(const char* subor, int priznaky, int kam)
{
    const int fd = open(subor, priznaky);
    if (fd < 0) {
        _exit(126);
    }
    dup2(fd, kam);
}

// Runs between fork and exec. dup2 leaves close-on-exec off its copies, so the program keeps 0, 1
// and 2 while the pipe ends themselves vanish at exec. With vystup_do set, the output pipe has no
// writer left then, and the captured output stays empty.
[[noreturn]] void spusti_v_potomkovi(int vstup, int vystup, int chyby, const nastavenia_behu& n)
{
    if (n.bez_vstupu) {
        close(STDIN_FILENO);
    } else if (n.vstup_z != nullptr) {
        presmeruj(n.vstup_z, O_RDONLY, STDIN_FILENO);
    } else {
        dup2(vstup, STDIN_FILENO);
    }
    if (n.vystup_do != nullptr) {
        presmeruj(n.vystup_do, O_WRONLY, STDOUT_FILENO);
    } else {
        dup2(vystup, STDOUT_FILENO);
    }
    dup2(chyby, STDERR_FILENO);
    if (n.pamat != 0) {
        const rlimit strop{n.pamat, n.pamat};
        setrlimit(RLIMIT_AS, &strop);
    }
    // A test runner may ignore SIGPIPE; the program must meet the default.
    signal(SIGPIPE, SIG_DFL);
    spusti_prikaz(prikaz_programu(n.argumenty));
}

// Hands the program as much of the rest of its input as the pipe takes; closing the pipe at
// the end is what the program sees as the end of its input.
void pis_kus(int& fd, std::string_view& zvysok)
{
    const ssize_t n = write(fd, zvysok.data(), zvysok.size());
    if (n > 0) {
        zvysok.remove_prefix(static_cast<std::size_t>(n));
    }
    // If write takes 65536 of 100000 bytes, 34464 stay in zvysok for the next round. A full pipe
    // or an interrupting signal also leaves the pipe open; another error, such as EPIPE from a
    // program that has ended, drops the rest.
    if (zvysok.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        zatvor(fd);
    }
}

// Reads once per call, so that the loop gets back to the clock and the other pipes. Zero bytes
// mean that the last writer has closed its end.
void citaj_kus(int& fd, std::string& ciel)
{
    std::array<char, 65536> blok{};
    const ssize_t n = read(fd, blok.data(), blok.size());
    if (n > 0) {
        ciel.append(blok.data(), static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        zatvor(fd);
    }
}

} // namespace

beh spusti(std::string_view vstup, const nastavenia_behu& nastavenia)
{
    // A program that exits before reading all of its input must fail our write, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    std::array<int, 2> do_vstupu{};
    std::array<int, 2> z_vystupu{};
    std::array<int, 2> z_chyb{};
    if (pipe2(do_vstupu.data(), O_CLOEXEC) != 0 || pipe2(z_vystupu.data(), O_CLOEXEC) != 0 ||
        pipe2(z_chyb.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    beh vysledok;
    vysledok.zaciatok = std::time(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        spusti_v_potomkovi(do_vstupu[0], z_vystupu[1], z_chyb[1], nastavenia);
    }
    // The parent must drop its copies of the child's ends: while it held a write end, reading
    // would not come to an end, and while it held the read end, writing to a finished program
    // would not fail.
    close(do_vstupu[0]);
    close(z_vystupu[1]);
    close(z_chyb[1]);
    int zapis = do_vstupu[1];
    int citaj_vystup = z_vystupu[0];
    int citaj_chyby = z_chyb[0];
    // Room for some bytes is enough for poll to report the pipe writable; a blocking write of a
    // long input would then stall while the outputs fill up.
    fcntl(zapis, F_SETFL, O_NONBLOCK);
    if (vstup.empty()) {
        zatvor(zapis);
    }

    // Writing and reading interleave, so that a long reply cannot fill both pipes at once.
    const auto koniec = std::chrono::steady_clock::now() + lehota(nastavenia.limit);
    while (zapis >= 0 || citaj_vystup >= 0 || citaj_chyby >= 0) {
        const auto zostava =
            std::chrono::duration_cast<std::chrono::milliseconds>(koniec - std::chrono::steady_clock::now());
        if (zostava.count() <= 0) {
            kill(pid, SIGKILL);
            vysledok.vyprsal = true;
            break;
        }
        std::array<pollfd, 3> sledovane{
            {{zapis, POLLOUT, 0}, {citaj_vystup, POLLIN, 0}, {citaj_chyby, POLLIN, 0}}};
        if (poll(sledovane.data(), sledovane.size(), static_cast<int>(zostava.count())) < 0 &&
            errno != EINTR) {
            throw std::runtime_error("poll failed");
        }
        // Tests for any event, not just the one asked for, since a hang-up or an error must also
        // reach the read or write that closes the descriptor.
        if (sledovane[0].revents != 0) {
            pis_kus(zapis, vstup);
        }
        if (sledovane[1].revents != 0) {
            citaj_kus(citaj_vystup, vysledok.vystup);
        }
        if (sledovane[2].revents != 0) {
            citaj_kus(citaj_chyby, vysledok.chyby);
        }
    }
    zatvor(zapis);
    zatvor(citaj_vystup);
    zatvor(citaj_chyby);

    int stav = 0;
    // Reaps the child in either case. After a timeout, SIGKILL leaves kod at -1 and signal at 9,
    // unless the program had already ended by itself.
    while (waitpid(pid, &stav, 0) < 0 && errno == EINTR) {}
    vysledok.koniec = std::time(nullptr);
    if (WIFEXITED(stav)) {
        vysledok.kod = WEXITSTATUS(stav);
    } else if (WIFSIGNALED(stav)) {
        vysledok.signal = WTERMSIG(stav);
    }
    return vysledok;
}

// CPU time that a process has used so far, from /proc/PID/stat: utime and stime, in clock ticks.
long cas_procesora(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string riadok;
    std::getline(stat, riadok);
    // After the command's name in parentheses, utime and stime are the 12th and 13th fields.
    std::istringstream polia(riadok.substr(riadok.rfind(')') + 2));
    std::string pole;
    long utime = 0;
    long stime = 0;
    // Skips the 11 fields from the state onwards, which leaves the stream just before utime.
    for (int i = 1; i <= 11 && polia >> pole; ++i) {}
    polia >> utime >> stime;
    return utime + stime;
}

long precitane_bajty(pid_t proces)
{
    std::ifstream io("/proc/" + std::to_string(proces) + "/io");
    for (std::string riadok; std::getline(io, riadok);) {
        if (riadok.rfind("rchar: ", 0) == 0) {
            return std::stol(riadok.substr(7));
        }
    }
    return -1;
}
