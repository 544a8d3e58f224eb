// Loaded ahead of the C library into the program, this refuses every change of the terminal to
// one mode: back to line mode (ODMIETNUTY_RIADKOVY 1), as a terminal closed just after the key
// would, or to a mode that reads without lines (0). The system fails neither on demand.

#include <cerrno>

#include <dlfcn.h>
#include <termios.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved.
extern "C" int tcsetattr(int fd, int kedy, const termios* nastavenie)
{
    if (((nastavenie->c_lflag & ICANON) != 0) == (ODMIETNUTY_RIADKOVY != 0)) {
        errno = EIO;
        return -1;
    }
    using tcsetattr_t = int (*)(int, int, const termios*);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives no other type.
    static const auto skutocny = reinterpret_cast<tcsetattr_t>(dlsym(RTLD_NEXT, "tcsetattr"));
    return skutocny(fd, kedy, nastavenie);
}
