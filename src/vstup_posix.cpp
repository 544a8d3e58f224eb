#include "vstup.h"

#include "terminal.h"

#include <array>
#include <cerrno>
#include <iostream>
#include <streambuf>

#include <poll.h>
#include <unistd.h>

namespace {

// std::cin's own buffer takes EAGAIN for the end of the input and a failed read for it as well,
// so the replies are read through this one. The flags stay as the caller left them: the
// descriptor is shared with whoever gave it to us.
class citac : public std::streambuf {
public:
    [[nodiscard]] int pricina() const { return chyba; }

protected:
    int_type underflow() override
    {
        const long n = citaj_vstup(blok.data(), blok.size());
        if (n <= 0) {
            if (n < 0 && chyba == 0) {
                chyba = errno;
            }
            return traits_type::eof();
        }
        setg(blok.data(), blok.data(), blok.data() + n);
        return traits_type::to_int_type(blok[0]);
    }

private:
    std::array<char, 4096> blok{};
    int chyba = 0; // errno of the first read that failed
};

citac& vstup()
{
    // Made on first use, after the standard streams, and gone only once main has returned.
    static citac c;
    return c;
}

} // namespace

long citaj_vstup(char* kam, std::size_t kolko)
{
    for (int prerusenia = 0;;) {
        if (const int chyba = pockaj_na_vstup(); chyba != 0) {
            errno = chyba;
            return -1;
        }
        const ssize_t n = read(STDIN_FILENO, kam, kolko);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd caka{STDIN_FILENO, POLLIN, 0};
            if (poll(&caka, 1, -1) >= 0) {
                continue;
            }
        }
        if (errno != EINTR || ++prerusenia > najviac_preruseni) {
            return -1;
        }
    }
}

void priprav_vstup()
{
    std::cin.rdbuf(&vstup());
}

int chyba_vstupu()
{
    return vstup().pricina();
}
