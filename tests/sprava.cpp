/*
 * Checks a finished run's output against the replies given to it. The prices are first cut out of
 * the output and checked by themselves, for form, range, sum and, where possible, the seed; the
 * whole expected text is then built around them and compared. skontroluj_spravu calls
 * skontroluj_vystup, which calls skontroluj_ceny, so the strictest check includes the others.
 */
#include "sprava.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string koniec_riadku()
{
    return na_windows() ? "\r\n" : "\n";
}

// The digits that follow `znacka` up to the line end, or "" when the line is not there.
std::string cislo_za(const std::string& vystup, const std::string& znacka)
{
    const std::size_t zaciatok = vystup.find(znacka);
    if (zaciatok == std::string::npos) {
        return "";
    }
    const std::size_t od = zaciatok + znacka.size();
    // For "cena spolu15487" and a line end, this gives "15487". Without a line end find gives
    // npos, and the oversized count makes substr take the rest of the text.
    return vystup.substr(od, vystup.find(koniec_riadku(), od) - od);
}

// The Windows build draws from its own C library's generator, which the test cannot call.
void skontroluj_ceny_podla_hodin(const beh& b, long zajazd, long letenka)
{
    // The seed is the second in which the program read the clock; if the second changed during the
    // run, it could be either one, so nothing is compared.
    if (na_windows() || b.zaciatok != b.koniec) {
        return;
    }
    std::srand(static_cast<unsigned>(b.zaciatok));
    // The order of the draws matters: the ticket takes the first number, though the report prints
    // the tour first.
    const long cena_letenky = (std::rand() % 8000) + 5000;
    const long cena_zajazdu = (std::rand() % 9000) + 6000;
    EXPECT_EQ(letenka, cena_letenky) << "the air ticket is not the first draw seeded with the clock";
    EXPECT_EQ(zajazd, cena_zajazdu) << "the tour is not the second draw seeded with the clock";
}

} // namespace

std::string na_platforme(const std::string& text)
{
    std::string s;
    for (const char c : text) {
        s += c == '\n' ? koniec_riadku() : std::string(1, c);
    }
    return s;
}

ceny skontroluj_ceny(const beh& b)
{
    // The line end before "cena spolu" ties it to the start of a line, so a reply with those words
    // in it, printed mid-line, is not taken for the total.
    ceny c{cislo_za(b.vystup, "nproduktu - zajazd jeho cena: "),
           cislo_za(b.vystup, "nproduktu - letenka jeho cena: "),
           cislo_za(b.vystup, koniec_riadku() + "cena spolu")};
    for (const std::string* cislo : {&c.zajazd, &c.letenka, &c.spolu}) {
        const bool len_cifry = !cislo->empty() && cislo->find_first_not_of("0123456789") == std::string::npos;
        // Stops before std::stol, which would throw on an empty text. A leading zero is refused
        // because the program prints plain decimals.
        if (!len_cifry || cislo->front() == '0') {
            ADD_FAILURE() << "not a plain price: '" << *cislo << "'";
            return c;
        }
    }
    const long zajazd = std::stol(c.zajazd);
    const long letenka = std::stol(c.letenka);
    EXPECT_GE(zajazd, 6000);
    EXPECT_LE(zajazd, 14999);
    EXPECT_GE(letenka, 5000);
    EXPECT_LE(letenka, 12999);
    EXPECT_EQ(std::stol(c.spolu), zajazd + letenka);
    skontroluj_ceny_podla_hodin(b, zajazd, letenka);
    return c;
}

void skontroluj_vystup(const beh& b, const zobrazene& z)
{
    // ASSERT_FALSE returns from this function alone, and needs it to be void; skontroluj_spravu
    // still goes on to the status and the errors.
    ASSERT_FALSE(b.vyprsal) << "the run did not end by itself";
    const ceny c = skontroluj_ceny(b);
    const std::string eol = koniec_riadku();
    const std::string sprava = "zadaj destinaciu" + eol + "zadaj pd" + eol + "odkial" + eol + "kam" + eol +
                               "nproduktu - zajazd jeho cena: " + c.zajazd + eol + "destinacia " + z.dest +
                               " nakolko dni: " + z.pd + eol + "nproduktu - letenka jeho cena: " + c.letenka +
                               eol + "odkial " + z.odkial + " kam : " + z.kam + eol + "cena spolu" + c.spolu +
                               eol;
    if (na_windows()) {
        // What follows the report is the command processor's own pause.
        EXPECT_EQ(b.vystup.substr(0, sprava.size()), sprava);
        EXPECT_GT(b.vystup.size(), sprava.size());
    } else {
        EXPECT_EQ(b.vystup, sprava + "Pokracujte stlacenim lubovolneho klavesu . . .\n");
    }
}

void skontroluj_spravu(const beh& b, const zobrazene& z)
{
    skontroluj_vystup(b, z);
    EXPECT_EQ(b.kod, 0);
    EXPECT_EQ(b.chyby, "");
}
