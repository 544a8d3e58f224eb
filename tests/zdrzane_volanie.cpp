// Loaded ahead of the C library into the program, this holds one call of the program's until the
// test lets it go: with CESTOVKA_ZDRZAT=vratenie the terminal's change back to line mode (the
// give-back), with CESTOVKA_ZDRZAT=citanie_rezimu its first read of the terminal's modes (the
// closing wait's, once its prompt is out). It says that it holds by making the file
// CESTOVKA_ZDRZANE/drzi, and goes on once CESTOVKA_ZDRZANE/dalej is there (or after ten seconds,
// for a test gone wrong). What the test does meanwhile meets the program between two of its
// steps, as a signal that comes at the wrong moment can; the system holds nothing on demand.

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool zdrzat(std::string_view co)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
    const char* zadane = std::getenv("CESTOVKA_ZDRZAT");
    return zadane != nullptr && co == zadane;
}

void drz()
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): as above.
    const char* kde = std::getenv("CESTOVKA_ZDRZANE");
    if (kde == nullptr) {
        return;
    }
    const std::string priecinok = kde;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open is variadic in the C interface.
    close(open((priecinok + "/drzi").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (int i = 0; i < 10000 && access((priecinok + "/dalej").c_str(), F_OK) != 0; ++i) {
        const timespec chvila{0, 1000000};
        nanosleep(&chvila, nullptr);
    }
}

template <typename Volanie> Volanie skutocne(const char* meno)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives no other type.
    return reinterpret_cast<Volanie>(dlsym(RTLD_NEXT, meno));
}

} // namespace

// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name): the C library's names are reserved.
extern "C" int tcsetattr(int fd, int kedy, const termios* nastavenie)
{
    if ((nastavenie->c_lflag & ICANON) != 0 && zdrzat("vratenie")) {
        drz();
    }
    static const auto skutocny = skutocne<int (*)(int, int, const termios*)>("tcsetattr");
    return skutocny(fd, kedy, nastavenie);
}

extern "C" int tcgetattr(int fd, termios* nastavenie)
{
    static bool prve = true;
    if (prve && zdrzat("citanie_rezimu")) {
        drz();
    }
    prve = false;
    static const auto skutocny = skutocne<int (*)(int, termios*)>("tcgetattr");
    return skutocny(fd, nastavenie);
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
