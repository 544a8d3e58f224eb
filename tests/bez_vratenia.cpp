// Loaded ahead of the C library into the program, this refuses every change of the terminal back
// to line mode, as a terminal closed just after the key would: the system will not fail a
// give-back on demand.

#include <cerrno>

#include <dlfcn.h>
#include <termios.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved.
extern "C" int tcsetattr(int fd, int kedy, const termios* nastavenie)
{
    if ((nastavenie->c_lflag & ICANON) != 0) {
        errno = EIO;
        return -1;
    }
    using tcsetattr_t = int (*)(int, int, const termios*);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives no other type.
    static const auto skutocny = reinterpret_cast<tcsetattr_t>(dlsym(RTLD_NEXT, "tcsetattr"));
    return skutocny(fd, kedy, nastavenie);
}
