// Loaded ahead of the C library into the program, this fails one call the program makes, chosen by
// CESTOVKA_ZLYHANIE: "CALL FD N CAUSE", or several such separated by ';'. CALL is read, write,
// poll, tcgetattr, tcsetattr or ioctl (any other request) on descriptor FD, where FD 3 stands for
// every descriptor past the standard three; sleep (a poll of no descriptor), open or malloc, with
// FD 0; N counts the calls of that kind from 1, or is "potom" for every such call once another has
// been failed; CAUSE is an errno name, "kratko" for a read or write of half the bytes asked
// for, and of 40 at most, or "striedavo": the calls up to the Nth, in turn interrupted (EINTR)
// and timed out (0, as a poll whose time is up), every one.
// Each numbered failure it makes is written as a line to the file that CESTOVKA_ZLYHANIE_ZAZNAM
// names: the call, its descriptor, N, 1 when the closing prompt had gone out before it, else 0, and
// for a write, what it was to write up to its first line end, for tcsetattr "vracia" when it was
// to put back line mode and "berie" otherwise. Armed, it writes "pripraveny" there first.
//
// The C library and the C++ streams write through calls of their own that no interposed function
// sees, so the system calls are caught in the kernel instead: a seccomp filter traps write and
// ioctl on descriptors 0 to 2, and every read, poll and open, and the SIGSYS handler answers for
// the kernel.
// Its own calls carry a mark in their sixth argument, which those calls do not use, and pass.

#include "priciny.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <ucontext.h>
#endif

// NOLINTBEGIN: a C interface at the level of the kernel's, in a test's helper: casts, unions and
// globals are what it takes.
extern "C" void* __libc_malloc(std::size_t velkost);

namespace {

enum volanie {
    v_read,
    v_write,
    v_poll,
    v_tcgetattr,
    v_tcsetattr,
    v_ioctl,
    v_sleep,
    v_open,
    v_malloc,
    pocet_volani
};
constexpr std::array<const char*, pocet_volani> mena{"read",  "write", "poll", "tcgetattr", "tcsetattr",
                                                     "ioctl", "sleep", "open", "malloc"};
constexpr int ine_fd = 3; // every descriptor past the standard three

struct zasah {
    volanie co;
    int fd;
    long n;      // or 0: every call once another has been failed
    int pricina; // errno, 0 for a short read or write, or `striedavo`
};
constexpr int striedavo = -2;

std::array<zasah, 4> zasahy{};
std::size_t pocet_zasahov = 0;
std::array<std::array<long, ine_fd + 1>, pocet_volani> napocitane{};
int zaznam = -1;
bool pripraveny = false;
bool zasiahnute = false;
bool po_vyzve = false; // the closing prompt has gone out on descriptor 1
long toto_n = 0;       // the count of the call being answered
bool riadok = false;   // a line of the record has been begun for it

constexpr long znacka = 0x63657374;

#if defined(__x86_64__)
long skutocne(long nr, long a0, long a1, long a2, long a3, long a4)
{
    const long r = syscall(nr, a0, a1, a2, a3, a4, znacka);
    return r == -1 ? -errno : r;
}
#endif

void zapis_zaznam(const char* text, std::size_t dlzka)
{
#if defined(__x86_64__)
    skutocne(SYS_write, zaznam, reinterpret_cast<long>(text), static_cast<long>(dlzka), 0, 0);
#else
    static_cast<void>(write(zaznam, text, dlzka));
#endif
}

void zapis_text(const char* text)
{
    zapis_zaznam(text, std::strlen(text));
}

void zapis_cislo(long cislo)
{
    std::array<char, 24> cifry{};
    std::size_t i = cifry.size();
    do {
        cifry[--i] = static_cast<char>('0' + cislo % 10);
        cislo /= 10;
    } while (cislo != 0);
    zapis_zaznam(&cifry[i], cifry.size() - i);
}

// The failure to make for this call, or nullptr; counts the call either way.
const zasah* najdi(volanie co, int fd)
{
    if (fd < 0) {
        return nullptr;
    }
    fd = fd > ine_fd ? ine_fd : fd;
    const long n = ++napocitane[co][static_cast<std::size_t>(fd)];
    toto_n = n;
    for (std::size_t i = 0; i < pocet_zasahov; ++i) {
        const zasah& z = zasahy[i];
        if (z.co != co || z.fd != fd) {
            continue;
        }
        if ((z.n == 0 && zasiahnute) || (z.pricina == striedavo && n > 1 && n <= z.n)) {
            return &z;
        }
        if (z.n == n || (z.pricina == striedavo && n == 1)) {
            riadok = true;
            zasiahnute = true;
            zapis_text(mena[co]);
            zapis_text(" ");
            zapis_cislo(fd);
            zapis_text(" ");
            zapis_cislo(n);
            zapis_text(" ");
            zapis_cislo(po_vyzve ? 1 : 0);
            return &z;
        }
    }
    return nullptr;
}

#if defined(__x86_64__)
// The terminal's modes by what a request does, not by its name: glibc up to 2.42 reads and sets
// them with TCGETS and TCSETS, TCSETSW and TCSETSF, later ones with their termios2 forms, TCGETS2
// to TCSETSF2, which carry the speeds as well. All are of type 'T', numbered as below (the kernel's
// termios2 cannot be declared beside the C library's termios), and all begin with the same four
// flag words, so that a change can be told apart by its local modes either way.
volanie podla_ziadosti(unsigned long ziadost)
{
    constexpr unsigned tcgets2 = 0x2a;
    constexpr unsigned tcsetsf2 = 0x2d;
    const unsigned cislo = _IOC_NR(ziadost);
    if (_IOC_TYPE(ziadost) != 'T') {
        return v_ioctl;
    }
    if (cislo == _IOC_NR(TCGETS) || cislo == tcgets2) {
        return v_tcgetattr;
    }
    if ((cislo >= _IOC_NR(TCSETS) && cislo <= _IOC_NR(TCSETSF)) || (cislo > tcgets2 && cislo <= tcsetsf2)) {
        return v_tcsetattr;
    }
    return v_ioctl;
}

// The handler's type is the one sigaction takes.
// cppcheck-suppress constParameterCallback
extern "C" void na_volanie(int, siginfo_t* info, void* kontext)
{
    const int ulozene_errno = errno;
    auto* registre = static_cast<ucontext_t*>(kontext)->uc_mcontext.gregs;
    const long nr = info->si_syscall;
    const long a0 = registre[REG_RDI];
    const long a1 = registre[REG_RSI];
    long a2 = registre[REG_RDX];
    const long a3 = registre[REG_R10];
    const long a4 = registre[REG_R8];
    const zasah* z = nullptr;
    if (nr == SYS_read || nr == SYS_write) {
        z = najdi(nr == SYS_read ? v_read : v_write, static_cast<int>(a0));
        if (riadok && nr == SYS_write) {
            const char* text = reinterpret_cast<const char*>(a1);
            const void* koniec = std::memchr(text, '\n', static_cast<std::size_t>(a2));
            zapis_text(" ");
            zapis_zaznam(text, koniec != nullptr
                                   ? static_cast<std::size_t>(static_cast<const char*>(koniec) - text)
                                   : static_cast<std::size_t>(a2));
        }
    } else if (nr == SYS_ioctl) {
        const volanie co = podla_ziadosti(static_cast<unsigned long>(a1));
        z = najdi(co, static_cast<int>(a0));
        if (riadok && co == v_tcsetattr) {
            const bool riadkovy = (reinterpret_cast<const termios*>(a2)->c_lflag & ICANON) != 0;
            zapis_text(riadkovy ? " vracia" : " berie");
        }
    } else if (nr == SYS_poll || nr == SYS_ppoll) {
        z = a1 == 0 ? najdi(v_sleep, 0) : najdi(v_poll, reinterpret_cast<const pollfd*>(a0)->fd);
    } else if (nr == SYS_openat) {
        z = najdi(v_open, 0);
    }
    if (riadok) {
        riadok = false;
        zapis_text("\n");
    }
    long vysledok = 0;
    if (z != nullptr && z->pricina == striedavo) {
        vysledok = toto_n % 2 == 1 ? -EINTR : 0;
    } else if (z != nullptr && z->pricina != 0) {
        vysledok = -z->pricina;
    } else {
        if (z != nullptr) {
            constexpr long najviac = 40;
            a2 = a2 > 1 ? std::min(a2 / 2, najviac) : a2;
        }
        vysledok = skutocne(nr, a0, a1, a2, a3, a4);
        if (nr == SYS_write && a0 == 1 && vysledok > 0 &&
            memmem(reinterpret_cast<const char*>(a1), static_cast<std::size_t>(vysledok), ". . .", 5) !=
                nullptr) {
            po_vyzve = true;
        }
    }
    registre[REG_RAX] = vysledok;
    errno = ulozene_errno;
}

bool zapni_filter()
{
    struct sigaction akcia = {};
    akcia.sa_sigaction = na_volanie;
    // Its own signal again, for the calls of handlers that run while it waits in a read.
    akcia.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&akcia.sa_mask);
    if (sigaction(SIGSYS, &akcia, nullptr) != 0) {
        return false;
    }
    constexpr auto arg = [](std::size_t i, bool horna) {
        return static_cast<unsigned>(offsetof(seccomp_data, args) + i * 8 + (horna ? 4 : 0));
    };
    // Jump offsets count from the next instruction; the last two are the answers.
    std::array<sock_filter, 20> filter{{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(5, false)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, znacka, 13, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_poll, 12, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ppoll, 11, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 10, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 9, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ioctl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(0, false)),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, 2, 3, 0),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg(0, true)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    }};
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#endif

// A short read or write has no errno: 0; calls in turn interrupted and timed out, `striedavo`;
// an unknown name, -1.
int podla_mena(const char* meno)
{
    if (std::strcmp(meno, "kratko") == 0) {
        return 0;
    }
    if (std::strcmp(meno, "striedavo") == 0) {
        return striedavo;
    }
    const int cislo = cislo_priciny(meno);
    return cislo != 0 ? cislo : -1;
}

__attribute__((constructor)) void priprav()
{
    const char* zadanie = std::getenv("CESTOVKA_ZLYHANIE");
    const char* subor = std::getenv("CESTOVKA_ZLYHANIE_ZAZNAM");
    if (zadanie == nullptr || subor == nullptr) {
        return;
    }
    zaznam = open(subor, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::array<char, 256> text{};
    std::strncpy(text.data(), zadanie, text.size() - 1);
    char* zvysok = text.data();
    for (const char* cast = strtok_r(text.data(), ";", &zvysok); cast != nullptr && pocet_zasahov < 4;
         cast = strtok_r(nullptr, ";", &zvysok)) {
        std::array<char, 16> meno{};
        std::array<char, 16> pricina{};
        zasah z{};
        std::array<char, 16> kolkaty{};
        if (std::sscanf(cast, "%15s %d %15s %15s", meno.data(), &z.fd, kolkaty.data(), pricina.data()) != 4) {
            return;
        }
        z.n = std::strcmp(kolkaty.data(), "potom") == 0 ? 0 : std::atol(kolkaty.data());
        std::size_t co = 0;
        while (co < pocet_volani && std::strcmp(mena[co], meno.data()) != 0) {
            ++co;
        }
        z.co = static_cast<volanie>(co);
        z.pricina = podla_mena(pricina.data());
        if (co == pocet_volani || z.pricina == -1) {
            return;
        }
        zasahy[pocet_zasahov++] = z;
    }
#if defined(__x86_64__)
    if (!zapni_filter()) {
        return;
    }
    zapis_text("pripraveny\n");
    pripraveny = true;
#endif
}

} // namespace

// Allocations that the program makes once it runs: the C library's own at startup come before.
extern "C" void* malloc(std::size_t velkost)
{
    if (pripraveny) {
        if (const zasah* z = najdi(v_malloc, 0); z != nullptr) {
            if (riadok) {
                riadok = false;
                zapis_text("\n");
            }
            errno = z->pricina != 0 ? z->pricina : ENOMEM;
            return nullptr;
        }
    }
    return __libc_malloc(velkost);
}
// NOLINTEND
