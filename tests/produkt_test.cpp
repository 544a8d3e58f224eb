/*
 * Checks that a produkt is a plain value: it gives back the name and price it was made with, and
 * its copies share nothing with their source. The parameterized test takes the ends of the range
 * and unusual names, and the tests after it change or destroy one object and look at the other.
 */
#include "produkt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

TEST(Produkt, DefaultMadeHasEmptyNameAndZeroPrice)
{
    produkt p;
    EXPECT_EQ(p.nz(), "");
    EXPECT_EQ(p.cn(), 0);
}

struct nazov_a_cena {
    const char* pripad;
    std::string nazov;
    std::int32_t cena;
};

// GoogleTest calls this to describe a parameter, which keeps the name of 100000 letters out of the
// messages.
void PrintTo(const nazov_a_cena& p, std::ostream* os)
{
    *os << p.pripad;
}

class ProduktHolds : public ::testing::TestWithParam<nazov_a_cena> {};

TEST_P(ProduktHolds, TheNameAndPriceItWasMadeWith)
{
    produkt p(GetParam().nazov, GetParam().cena);
    EXPECT_EQ(p.nz(), GetParam().nazov);
    EXPECT_EQ(p.cn(), GetParam().cena);
}

using namespace std::string_literals;

// The s suffix on the name with a NUL makes a string of the literal's full length; a plain literal
// would be cut at the NUL and lose the "!".
INSTANTIATE_TEST_SUITE_P(
    Pripady, ProduktHolds,
    ::testing::Values(nazov_a_cena{"EmptyNameZeroPrice", "", 0},
                      nazov_a_cena{"LargestPrice", "letenka", std::numeric_limits<std::int32_t>::max()},
                      nazov_a_cena{"SmallestPrice", "zajazd", std::numeric_limits<std::int32_t>::min()},
                      nazov_a_cena{"NegativePrice", "zlava", -1},
                      nazov_a_cena{"NameWithBlanksAndNul", "Vysoke Tatry\0!"s, 9176},
                      nazov_a_cena{"LongName", std::string(100000, 'x'), 5000}),
    [](const auto& info) { return std::string(info.param.pripad); });

TEST(Produkt, NameGivenOutIsACopy)
{
    produkt p("letenka", 8123);
    std::string nazov = p.nz();
    nazov += " zmenena";
    EXPECT_EQ(nazov, "letenka zmenena");
    EXPECT_EQ(p.nz(), "letenka");
    EXPECT_EQ(p.nz(), "letenka");
}

TEST(Produkt, AssignmentTakesTheOtherRecordAndLeavesItAlone)
{
    produkt ciel("letenka", 8123);
    produkt zdroj("zajazd", 10456);
    ciel = zdroj;
    EXPECT_EQ(ciel.nz(), "zajazd");
    EXPECT_EQ(ciel.cn(), 10456);
    EXPECT_EQ(zdroj.nz(), "zajazd");
    EXPECT_EQ(zdroj.cn(), 10456);
}

// The optional lets the source be overwritten and then destroyed while the copy lives on, so a
// copy that shared its text would show it.
TEST(Produkt, CopyOutlivesChangesToAndTheEndOfItsSource)
{
    std::optional<produkt> zdroj(std::in_place, "zajazd", 10456);
    produkt kopia(*zdroj);
    *zdroj = produkt("letenka", 1);
    EXPECT_EQ(kopia.nz(), "zajazd");
    zdroj.reset();
    EXPECT_EQ(kopia.nz(), "zajazd");
    EXPECT_EQ(kopia.cn(), 10456);
}

} // namespace
