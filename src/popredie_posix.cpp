// Who holds the terminal's foreground: the kernel's job control, or /proc for a terminal that an
// ancestor controls.

#include "popredie_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The nearest ancestor whose controlling terminal we read, when it is not ours; -1 while a look
// that failed keeps it unknown. Learned on the main line, and read there.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
pid_t strazca = 0;

// What /proc says of a process: its parent, its group, its controlling terminal (as the kernel
// numbers a device) and that terminal's foreground group.
struct o_procese {
    long rodic = 0;
    long skupina = 0;
    long terminal = 0;
    long popredie = 0;
};

enum class pohlad { videny, zmizol, neviem };

using cesta_v_proc = std::array<char, 64>;

// "/proc/PID" and then `za`, put together without allocating: the run may be short of memory.
// False for a number longer than any.
bool zloz_cestu(std::string_view pid, std::string_view za, cesta_v_proc& cesta)
{
    constexpr std::string_view pred = "/proc/";
    if (pid.size() > cesta.size() - pred.size() - za.size() - 1) {
        return false;
    }
    auto* koniec = std::copy(pred.begin(), pred.end(), cesta.begin());
    koniec = std::copy(pid.begin(), pid.end(), koniec);
    *std::copy(za.begin(), za.end(), koniec) = '\0';
    return true;
}

// A look that fails, or that reads what no kernel writes, tells nothing: only a process that
// /proc no longer has is gone.
pohlad pozri(std::string_view pid, o_procese& p)
{
    cesta_v_proc cesta{};
    if (!zloz_cestu(pid, "/stat", cesta)) {
        return pohlad::neviem;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open is variadic in the C interface.
    const int fd = open(cesta.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ESRCH ? pohlad::zmizol : pohlad::neviem;
    }
    std::array<char, 512> stat{};
    const ssize_t dlzka = read(fd, stat.data(), stat.size());
    const int chyba = errno;
    close(fd);
    if (dlzka < 0) {
        return chyba == ESRCH ? pohlad::zmizol : pohlad::neviem;
    }
    const std::string_view text(stat.data(), static_cast<std::size_t>(dlzka));
    // The command's name, in parentheses, may hold anything: the fields begin after the last ')'.
    std::size_t znak = text.rfind(')');
    // State, parent, group, session, terminal, its foreground group.
    std::array<long, 6> polia{};
    for (std::size_t i = 0; i < polia.size(); ++i) {
        znak = text.find(' ', znak);
        znak = text.find_first_not_of(' ', znak);
        if (znak == std::string_view::npos) {
            return pohlad::neviem;
        }
        const bool zaporne = text[znak] == '-';
        const std::size_t cislice = znak + (zaporne ? 1 : 0);
        long pole = 0;
        for (znak = cislice; znak < text.size() && text[znak] >= '0' && text[znak] <= '9'; ++znak) {
            pole = pole * 10 + (text[znak] - '0');
        }
        // The state is a letter; every field after it is a number, and one cut short is none.
        if (i > 0 && (znak == cislice || znak == text.size())) {
            return pohlad::neviem;
        }
        polia.at(i) = zaporne ? -pole : pole;
    }
    p.rodic = polia[1];
    p.skupina = polia[2];
    p.terminal = polia[4];
    p.popredie = polia[5];
    return pohlad::videny;
}

pohlad pozri(pid_t pid, o_procese& p)
{
    std::array<char, 24> cislo{};
    const auto [koniec, chyba] = std::to_chars(cislo.begin(), cislo.end(), pid);
    return chyba == std::errc()
               ? pozri(std::string_view(cislo.data(), static_cast<std::size_t>(koniec - cislo.data())), p)
               : pohlad::neviem;
}

// A terminal as /proc numbers a controlling terminal.
long cislo_terminalu(const struct stat& terminal)
{
    const auto hlavne = static_cast<long>(major(terminal.st_rdev));
    const auto vedlajsie = static_cast<long>(minor(terminal.st_rdev));
    return (hlavne << 8U) | (vedlajsie & 0xff) | ((vedlajsie & ~0xffL) << 12U);
}

// Standard input's terminal as /proc numbers a controlling terminal, or 0.
long cislo_terminalu()
{
    struct stat terminal = {};
    return fstat(STDIN_FILENO, &terminal) == 0 ? cislo_terminalu(terminal) : 0;
}

// The nearest ancestor whose controlling terminal is `terminal`; 0 when none's is, or -1 when a
// look failed and it cannot be told. A PID namespace's first process is an ancestor like any
// other; its parent, outside, reads as 0. No process has more ancestors than this, and one that
// is its own parent ends the walk.
pid_t najdi_strazcu(long terminal)
{
    constexpr int najviac_predkov = 4096;
    o_procese p;
    pid_t predok = getppid();
    for (int i = 0; i < najviac_predkov && predok > 0; ++i) {
        if (pozri(predok, p) != pohlad::videny) {
            return -1;
        }
        if (p.terminal == terminal) {
            return predok;
        }
        if (p.rodic == predok) {
            break;
        }
        predok = static_cast<pid_t>(p.rodic);
    }
    return 0;
}

// Whether the group of the process is led from outside our PID namespace, where /proc numbers it
// 0: so is the terminal's foreground then, whoever holds it.
bool skupina_za_obzorom(pid_t pid)
{
    o_procese p;
    return pozri(pid, p) == pohlad::videny && p.skupina == 0;
}

// Whether the process reads `terminal` itself: a device's number does not tell, since each
// instance of the pseudo-terminals' file system (a container's) numbers its own from 0, but the
// file that its standard input is does. A look that is refused tells nothing: the number stands.
bool cita_ho(std::string_view pid, const struct stat& terminal)
{
    cesta_v_proc cesta{};
    struct stat vstup = {};
    if (!zloz_cestu(pid, "/fd/0", cesta)) {
        return true;
    }
    if (stat(cesta.data(), &vstup) != 0) {
        return errno != ENOENT && errno != ESRCH;
    }
    return vstup.st_dev == terminal.st_dev && vstup.st_ino == terminal.st_ino;
}

// Whether some process that has `terminal` as its controlling terminal reads it, as the shell of
// its session does.
bool niekto_ho_cita(const struct stat& terminal)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    const long cislo = cislo_terminalu(terminal);
    bool cita = false;
    for (const dirent* polozka = readdir(proc); polozka != nullptr && !cita; polozka = readdir(proc)) {
        const std::string_view meno = static_cast<const char*>(polozka->d_name);
        o_procese p;
        cita = meno.find_first_not_of("0123456789") == std::string_view::npos &&
               pozri(meno, p) == pohlad::videny && p.terminal == cislo && cita_ho(meno, terminal);
    }
    closedir(proc);
    return cita;
}

} // namespace

terminal_vstupu zisti_terminal_vstupu()
{
    if (isatty(STDIN_FILENO) != 1) {
        return terminal_vstupu::ziadny;
    }
    // Only a terminal that is not our controlling one makes the look fail with ENOTTY; any other
    // failure leaves the kernel's job control to tell.
    if (tcgetpgrp(STDIN_FILENO) != -1 || errno != ENOTTY) {
        return terminal_vstupu::vlastny;
    }
    struct stat terminal = {};
    if (fstat(STDIN_FILENO, &terminal) != 0) {
        return terminal_vstupu::nicij;
    }
    // The first process of a PID namespace has its parent outside it, and the terminal's keeper
    // beyond that.
    if (getppid() == 0) {
        return terminal_vstupu::za_obzorom;
    }
    strazca = najdi_strazcu(cislo_terminalu(terminal));
    if (strazca > 0 && skupina_za_obzorom(strazca)) {
        return terminal_vstupu::za_obzorom;
    }
    // A look that failed tells nothing: the terminal stays an ancestor's, looked for again later.
    if (strazca != 0) {
        return terminal_vstupu::cez_predka;
    }
    return niekto_ho_cita(terminal) ? terminal_vstupu::cudzi : terminal_vstupu::nicij;
}

popredie popredie_podla_jadra(int fd)
{
    const pid_t popredie = tcgetpgrp(fd);
    if (popredie == -1) {
        return errno == ENOTTY ? popredie::nase : popredie::neviem;
    }
    const pid_t skupina = getpgrp();
    if (popredie == 0 || skupina == 0) {
        return popredie::neviem;
    }
    return popredie == skupina ? popredie::nase : popredie::cudzie;
}

popredie kto_ma_popredie(terminal_vstupu druh, int fd)
{
    if (druh != terminal_vstupu::cez_predka) {
        return popredie_podla_jadra(fd);
    }
    if (strazca <= 0) {
        return popredie::neviem;
    }
    o_procese p;
    switch (pozri(strazca, p)) {
    case pohlad::videny:
        return p.popredie == p.skupina ? popredie::nase : popredie::cudzie;
    case pohlad::zmizol:
        return popredie::nikoho;
    case pohlad::neviem:
        break;
    }
    return popredie::neviem;
}

void hladaj_strazcu_znova()
{
    if (strazca < 0) {
        strazca = najdi_strazcu(cislo_terminalu());
    }
}
