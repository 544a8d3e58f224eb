// Loaded ahead of the C library into the program, this holds the terminal's change back to line
// mode, the give-back, until the test lets it go: it says that it holds by making the file
// CESTOVKA_ZDRZANE/drzi, and goes on once CESTOVKA_ZDRZANE/dalej is there (or after ten seconds, for
// a test gone wrong). What the test does meanwhile meets the give-back half done, as a signal
// that comes at the wrong moment can; the system holds nothing on demand.

#include <cstdlib>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's names are reserved.
extern "C" int tcsetattr(int fd, int kedy, const termios* nastavenie)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
    const char* priecinok = std::getenv("CESTOVKA_ZDRZANE");
    if (priecinok != nullptr && (nastavenie->c_lflag & ICANON) != 0) {
        const std::string drzi = std::string(priecinok) + "/drzi";
        const std::string dalej = std::string(priecinok) + "/dalej";
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open is variadic in the C interface.
        close(open(drzi.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        for (int i = 0; i < 10000 && access(dalej.c_str(), F_OK) != 0; ++i) {
            const timespec chvila{0, 1000000};
            nanosleep(&chvila, nullptr);
        }
    }
    using tcsetattr_t = int (*)(int, int, const termios*);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives no other type.
    static const auto skutocny = reinterpret_cast<tcsetattr_t>(dlsym(RTLD_NEXT, "tcsetattr"));
    return skutocny(fd, kedy, nastavenie);
}
