// Random replies against an independent model of how the standard streams read them.
// Replay one case with CESTOVKA_SEED=<its seed> CESTOVKA_RUNS=1.

#include "proces.h"
#include "sprava.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

// The formatted extraction of standard input, written from its rules: whitespace of the classic
// locale, a word up to the next whitespace, a decimal number with one optional sign. Once the
// stream is no longer good, every read takes nothing.
class model_vstupu {
public:
    explicit model_vstupu(std::string_view vstup) : vstup(vstup) {}

    void citaj_slovo(std::string& ciel)
    {
        if (!preskoc_medzery()) {
            return;
        }
        ciel.clear();
        while (poz < vstup.size() && !medzera(vstup[poz])) {
            ciel += vstup[poz++];
        }
        if (poz == vstup.size()) {
            dobry = false; // the end of the input ends the word, and the stream
        }
    }

    // False when nothing was stored: no digit, or a value beyond 32 bits.
    bool citaj_cislo(std::int32_t& ciel)
    {
        if (!preskoc_medzery()) {
            return false;
        }
        const bool zaporne = vstup[poz] == '-';
        if (vstup[poz] == '-' || vstup[poz] == '+') {
            ++poz;
        }
        const std::uint64_t hranica = zaporne ? std::uint64_t{1} << 31U : (std::uint64_t{1} << 31U) - 1;
        std::uint64_t hodnota = 0;
        bool cifra = false;
        while (poz < vstup.size() && vstup[poz] >= '0' && vstup[poz] <= '9') {
            cifra = true;
            const auto cislica = static_cast<std::uint64_t>(vstup[poz++] - '0');
            // Past the limit, further digits only keep the value past it; stop before it wraps.
            if (hodnota <= hranica) {
                hodnota = hodnota * 10 + cislica;
            }
        }
        if (poz == vstup.size()) {
            dobry = false;
        }
        if (!cifra || hodnota > hranica) {
            dobry = false;
            return false;
        }
        ciel = zaporne ? static_cast<std::int32_t>(-static_cast<std::int64_t>(hodnota))
                       : static_cast<std::int32_t>(hodnota);
        return true;
    }

private:
    static bool medzera(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    bool preskoc_medzery()
    {
        if (!dobry) {
            return false;
        }
        while (poz < vstup.size() && medzera(vstup[poz])) {
            ++poz;
        }
        if (poz == vstup.size()) {
            dobry = false;
            return false;
        }
        return true;
    }

    std::string_view vstup;
    std::size_t poz = 0;
    bool dobry = true;
};

// What the report must show, by the model: the dialogue's four reads in their order.
zobrazene podla_modelu(std::string_view vstup)
{
    model_vstupu model(vstup);
    zobrazene z;
    model.citaj_slovo(z.dest);
    std::int32_t pd = 0;
    z.pd = model.citaj_cislo(pd) ? std::to_string(pd) : "0";
    model.citaj_slovo(z.odkial);
    model.citaj_slovo(z.kam);
    return z;
}

class generator_odpovedi {
public:
    explicit generator_odpovedi(std::uint64_t seed) : nahoda(seed) {}

    std::string vstup()
    {
        std::string v;
        const int kusov = cislo(0, 7);
        for (int i = 0; i < kusov; ++i) {
            if (i > 0 || cislo(0, 2) == 0) {
                v += medzery();
            }
            v += cislo(0, 1) == 0 ? slovo() : cislo_ako_text();
        }
        if (cislo(0, 1) == 0) {
            v += medzery();
        }
        // Input that ends anywhere, even inside a word or a number.
        if (cislo(0, 2) == 0) {
            v.resize(static_cast<std::size_t>(cislo(0, static_cast<int>(v.size()))));
        }
        return v;
    }

private:
    int cislo(int od, int po) { return std::uniform_int_distribution<int>(od, po)(nahoda); }

    template <typename Zoznam> auto vyber(const Zoznam& z)
    {
        return z.at(static_cast<std::size_t>(cislo(0, static_cast<int>(z.size()) - 1)));
    }

    std::string medzery()
    {
        static constexpr std::array<std::string_view, 8> druhy = {" ",  "\t", "\n",   "\r",
                                                                  "\v", "\f", "\r\n", "\n\n"};
        std::string m;
        for (int i = cislo(1, 3); i > 0; --i) {
            m += vyber(druhy);
        }
        return m;
    }

    std::string slovo()
    {
        static constexpr std::string_view znaky = "abcxyzKOSICE.,:-+!'\"0123456789";
        std::string s;
        for (int i = cislo(1, 8); i > 0; --i) {
            switch (cislo(0, 5)) {
            case 0:
                s += static_cast<char>(cislo(0x80, 0xff));
                break;
            case 1:
                s += '\0';
                break;
            default:
                s += vyber(znaky);
            }
        }
        return s;
    }

    std::string cislo_ako_text()
    {
        static constexpr std::array<std::string_view, 6> hranice = {
            "2147483647", "2147483648", "2147483646", "2147483649", "4294967296", "99999999999999999999999"};
        std::string c;
        switch (cislo(0, 3)) {
        case 0:
            c += '-';
            break;
        case 1:
            c += '+';
            break;
        default:
            break;
        }
        c.append(static_cast<std::size_t>(cislo(0, 2) == 0 ? cislo(1, 25) : 0), '0');
        switch (cislo(0, 3)) {
        case 0:
            c += vyber(hranice);
            break;
        case 1:
            break; // a sign or zeros alone
        default:
            c += std::to_string(cislo(0, 99999));
            break;
        }
        // Sometimes a word follows with nothing between: "12abc", "3.5", "0x10".
        if (cislo(0, 3) == 0) {
            c += slovo();
        }
        return c;
    }

    std::mt19937_64 nahoda;
};

std::string citatelne(std::string_view v)
{
    std::string s;
    for (const char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && c != '\\') {
            s += c;
        } else {
            static constexpr std::string_view hex = "0123456789abcdef";
            s += "\\x";
            s += hex[b >> 4U];
            s += hex[b & 0xfU];
        }
    }
    return s;
}

std::uint64_t z_prostredia(const char* meno, std::uint64_t inak)
{
    const char* hodnota = std::getenv(meno);
    return hodnota == nullptr ? inak : std::strtoull(hodnota, nullptr, 10);
}

TEST(Model, TheReportShowsWhatTheReadingRulesPredict)
{
    const std::uint64_t seed = z_prostredia("CESTOVKA_SEED", 20261215);
    const std::uint64_t behov = z_prostredia("CESTOVKA_RUNS", 1000);
    for (std::uint64_t i = 0; i < behov; ++i) {
        const std::string vstup = generator_odpovedi(seed + i).vstup();
        SCOPED_TRACE("replay with CESTOVKA_SEED=" + std::to_string(seed + i) + " CESTOVKA_RUNS=1; input \"" +
                     citatelne(vstup) + "\"");
        skontroluj_spravu(spusti(vstup), podla_modelu(vstup));
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
