/*
 * Compares what tour and air ticket offers print to standard output, byte for byte, with the text
 * expected of them. The fixture swaps the buffer behind std::cout for a string stream before a
 * test body and puts the old one back after it, so a test builds offers, calls info() and reads
 * the captured text. The flush test puts a buffer of its own in that place. The last test prints
 * nothing and asks the offers themselves for a name and a price.
 */
#include "letenka.h"
#include "produkt.h"
#include "zajazd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Catches what an offer prints, and shows that every line is flushed as it ends.
class Vypis : public ::testing::Test {
protected:
    // rdbuf(new) hands back the buffer it replaces, so one call both starts the capture and saves
    // what TearDown needs.
    void SetUp() override { povodny = std::cout.rdbuf(zachyteny.rdbuf()); }
    // std::cout outlives the fixture: left on zachyteny's buffer, it would write to a destroyed
    // object at the next print after the test.
    void TearDown() override { std::cout.rdbuf(povodny); }

    std::string text() { return zachyteny.str(); }

    std::ostringstream zachyteny;
    std::streambuf* povodny = nullptr;
};

TEST_F(Vypis, TourPrintsItsProductThenDestinationAndDays)
{
    zajazd z("Rome", 7, produkt("zajazd", 9176));
    z.info();
    EXPECT_EQ(text(), "nproduktu - zajazd jeho cena: 9176\ndestinacia Rome nakolko dni: 7\n");
}

TEST_F(Vypis, AirTicketPrintsItsProductThenBothPlaces)
{
    letenka l("Paris", "Rome", produkt("letenka", 6311));
    l.info();
    EXPECT_EQ(text(), "nproduktu - letenka jeho cena: 6311\nodkial Paris kam : Rome\n");
}

TEST_F(Vypis, EmptyTextsLeaveTheFixedBlanks)
{
    zajazd z("", 7, produkt("", 9176));
    letenka l("", "", produkt("", 9176));
    z.info();
    l.info();
    EXPECT_EQ(text(), "nproduktu -  jeho cena: 9176\n"
                      "destinacia  nakolko dni: 7\n"
                      "nproduktu -  jeho cena: 9176\n"
                      "odkial  kam : \n");
}

struct dni {
    const char* pripad;
    std::int32_t pd;
    const char* riadok;
};

void PrintTo(const dni& d, std::ostream* os)
{
    *os << d.pripad;
}

class VypisDni : public Vypis, public ::testing::WithParamInterface<dni> {};

TEST_P(VypisDni, DaysArePlainDecimal)
{
    zajazd z("Rim", GetParam().pd, produkt("zajazd", 6000));
    z.info();
    EXPECT_EQ(text(), std::string("nproduktu - zajazd jeho cena: 6000\n") + GetParam().riadok);
}

// The generator at the end makes pripad part of the test's name, so each must be unique and hold
// no blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Pripady, VypisDni,
                         ::testing::Values(dni{"Zero", 0, "destinacia Rim nakolko dni: 0\n"},
                                           dni{"Negative", -3, "destinacia Rim nakolko dni: -3\n"},
                                           dni{"Largest", std::numeric_limits<std::int32_t>::max(),
                                               "destinacia Rim nakolko dni: 2147483647\n"},
                                           dni{"Smallest", std::numeric_limits<std::int32_t>::min(),
                                               "destinacia Rim nakolko dni: -2147483648\n"}),
                         [](const auto& info) { return std::string(info.param.pripad); });

TEST_F(Vypis, ExtremePricesArePlainDecimal)
{
    letenka drahsia("A", "B", produkt("letenka", std::numeric_limits<std::int32_t>::max()));
    letenka lacnejsia("A", "B", produkt("letenka", std::numeric_limits<std::int32_t>::min()));
    drahsia.info();
    lacnejsia.info();
    EXPECT_EQ(text(), "nproduktu - letenka jeho cena: 2147483647\nodkial A kam : B\n"
                      "nproduktu - letenka jeho cena: -2147483648\nodkial A kam : B\n");
}

TEST_F(Vypis, TextsWithBlanksAndPunctuationAreVerbatim)
{
    letenka l("Nove Zamky, stanica", "\"Kosice\" :-)", produkt("letenka", 5000));
    l.info();
    EXPECT_EQ(text(),
              "nproduktu - letenka jeho cena: 5000\nodkial Nove Zamky, stanica kam : \"Kosice\" :-)\n");
}

TEST_F(Vypis, PrintingTwiceGivesTheSameLines)
{
    zajazd z("Rim", 4, produkt("zajazd", 7000));
    z.info();
    const std::string raz = text();
    z.info();
    EXPECT_EQ(text(), raz + raz);
}

// The strings are changed and the product is overwritten, then destroyed, before info() runs. An
// offer that held references to its arguments would print other text or read dead memory.
TEST_F(Vypis, OfferKeepsItsOwnCopiesOfWhatItWasMadeFrom)
{
    std::string odkial = "Paris";
    std::string kam = "Rome";
    std::optional<produkt> p(std::in_place, "letenka", 6311);
    letenka l(odkial, kam, *p);
    odkial = "Viden";
    kam.clear();
    *p = produkt("iny", 1);
    p.reset();
    l.info();
    EXPECT_EQ(text(), "nproduktu - letenka jeho cena: 6311\nodkial Paris kam : Rome\n");
}

TEST_F(Vypis, EveryLineIsFlushedWhenItEnds)
{
    // What had been written at each flush: a line that waits for a later flush shows up late.
    struct pri_flushi : std::stringbuf {
        std::vector<std::string> zachytene;
        int sync() override
        {
            // A flush of the stream ends up here, and str() gives all the text so far because
            // nothing reads from the buffer. Two lines under one flush would leave one entry where
            // two are due.
            zachytene.push_back(str());
            return std::stringbuf::sync();
        }
    } buf;
    std::cout.rdbuf(&buf);
    zajazd z("Rim", 4, produkt("zajazd", 7000));
    letenka l("Pariz", "Londyn", produkt("letenka", 5000));
    z.info();
    l.info();
    // Put back before buf, a local object, is destroyed; TearDown would come too late for that.
    std::cout.rdbuf(zachyteny.rdbuf());
    const std::vector<std::string> riadky = {
        "nproduktu - zajazd jeho cena: 7000\n", "destinacia Rim nakolko dni: 4\n",
        "nproduktu - letenka jeho cena: 5000\n", "odkial Pariz kam : Londyn\n"};
    // At each flush: every line up to that one.
    std::vector<std::string> ocakavane;
    std::partial_sum(riadky.begin(), riadky.end(), std::back_inserter(ocakavane));
    EXPECT_EQ(buf.zachytene, ocakavane);
}

// The offers are made from products priced 7000 and 5000, yet their own nz() and cn() give the
// empty name and 0 of a default-made produkt. Code that wants the price cannot get it through
// these calls.
TEST(Ponuka, InheritedProductIsNeverPriced)
{
    zajazd z("Rim", 4, produkt("zajazd", 7000));
    letenka l("A", "B", produkt("letenka", 5000));
    EXPECT_EQ(z.nz(), "");
    EXPECT_EQ(z.cn(), 0);
    EXPECT_EQ(l.nz(), "");
    EXPECT_EQ(l.cn(), 0);
}

} // namespace
