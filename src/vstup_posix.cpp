// Standard input on POSIX: the replies' buffer, and every read through the owner's one wait.

#include "vstup.h"

#include "cakanie_posix.h"

#include <array>
#include <cerrno>
#include <iostream>
#include <streambuf>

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

long citaj_vstup(char* kam, std::size_t kolko, bool* prevzaty)
{
    for (;;) {
        const po_cakani po = pockaj_na_vstup(-1);
        if (po == po_cakani::zlyhal) {
            return -1;
        }
        if (po != po_cakani::pripraveny) {
            if (prevzaty != nullptr) {
                *prevzaty = *prevzaty || po == po_cakani::prevzaty;
            }
            continue;
        }
        const auto n = static_cast<long>(read(STDIN_FILENO, kam, kolko));
        if (n > 0) {
            nic_neprerusilo();
        }
        // Interrupted, or another reader was first: the wait acts on what came. Interruptions are
        // bounded here as in the wait, for a read that is interrupted every time.
        if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) ||
            (errno == EINTR && !dalsie_prerusenie())) {
            return n;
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
