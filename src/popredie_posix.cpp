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

// A look that fails, or that reads what no kernel writes, tells nothing: only a process that
// /proc no longer has is gone.
pohlad pozri(std::string_view pid, o_procese& p)
{
    // "/proc/PID/stat", put together without allocating: the run may be short of memory.
    constexpr std::string_view pred = "/proc/";
    constexpr std::string_view za = "/stat";
    std::array<char, 64> cesta{};
    if (pid.size() > cesta.size() - pred.size() - za.size() - 1) {
        return pohlad::neviem;
    }
    auto* koniec = std::copy(pred.begin(), pred.end(), cesta.begin());
    koniec = std::copy(pid.begin(), pid.end(), koniec);
    std::copy(za.begin(), za.end(), koniec);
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

// Standard input's terminal as /proc numbers a controlling terminal, or 0.
long cislo_terminalu()
{
    struct stat o = {};
    if (fstat(STDIN_FILENO, &o) != 0) {
        return 0;
    }
    const auto hlavne = static_cast<long>(major(o.st_rdev));
    const auto vedlajsie = static_cast<long>(minor(o.st_rdev));
    return (hlavne << 8U) | (vedlajsie & 0xff) | ((vedlajsie & ~0xffL) << 12U);
}

// The nearest ancestor whose controlling terminal is `terminal`; 0 when none's is, or -1 when a
// look failed and it cannot be told. No process has more ancestors than this, and one that is
// its own parent ends the walk.
pid_t najdi_strazcu(long terminal)
{
    constexpr int najviac_predkov = 4096;
    o_procese p;
    pid_t predok = getppid();
    for (int i = 0; i < najviac_predkov && predok > 1; ++i) {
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

// Whether some process has `terminal` as its controlling terminal.
bool niekto_ho_riadi(long terminal)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool riadi = false;
    for (const dirent* polozka = readdir(proc); polozka != nullptr && !riadi; polozka = readdir(proc)) {
        const std::string_view meno = static_cast<const char*>(polozka->d_name);
        o_procese p;
        riadi = meno.find_first_not_of("0123456789") == std::string_view::npos &&
                pozri(meno, p) == pohlad::videny && p.terminal == terminal;
    }
    closedir(proc);
    return riadi;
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
    const long terminal = cislo_terminalu();
    strazca = terminal != 0 ? najdi_strazcu(terminal) : 0;
    // A look that failed tells nothing: the terminal stays an ancestor's, looked for again later.
    if (strazca != 0) {
        return terminal_vstupu::cez_predka;
    }
    return terminal != 0 && niekto_ho_riadi(terminal) ? terminal_vstupu::cudzi : terminal_vstupu::nicij;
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
    if (strazca < 0) {
        strazca = najdi_strazcu(cislo_terminalu());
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
