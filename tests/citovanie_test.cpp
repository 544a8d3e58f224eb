// How an argument is shown in a message: nothing of it may act on the terminal, and every letter
// that UTF-8 allows stays readable.

#include "citovanie.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct citat {
    const char* nazov;
    std::string argument;
    std::string ukazany; // between the quotes
};

void PrintTo(const citat& c, std::ostream* os)
{
    *os << c.nazov;
}

class Citovanie : public ::testing::TestWithParam<citat> {};

TEST_P(Citovanie, ShowsTheArgumentInQuotesWithNothingThatActsOnTheTerminal)
{
    EXPECT_EQ(citovane(GetParam().argument), "'" + GetParam().ukazany + "'");
}

using namespace std::string_literals;

// The edges of each range that UTF-8 allows, and the first byte past each.
INSTANTIATE_TEST_SUITE_P(
    Bajty, Citovanie,
    ::testing::Values(
        citat{"Empty", "", ""}, citat{"PrintableAsciiStays", " ~Rim-7", " ~Rim-7"},
        citat{"AsciiControlsAreOctal", "\x01\x1f\x1b[31m", "\\001\\037\\033[31m"},
        citat{"NulAndDelAreOctal", "a\0b\x7f"s, "a\\000b\\177"},
        citat{"NamedControlsAreLetters", "\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        citat{"QuoteAndBackslashAreEscaped", "it's\\", "it\\'s\\\\"},
        citat{"TwoByteLettersStay", "\xc2\xa0\xc3\x80\xc5\xa1\xdf\xbf", "\xc2\xa0\xc3\x80\xc5\xa1\xdf\xbf"},
        citat{"C1ControlsAreOctal", "\xc2\x80\xc2\x9b\xc2\x9f", "\\302\\200\\302\\233\\302\\237"},
        citat{"OverlongTwoByteFormsAreOctal", "\xc0\xaf\xc1\xbf", "\\300\\257\\301\\277"},
        citat{"ThreeByteLettersStay",
              "\xe0\xa0\x80\xe1\x80\x80\xed\x80\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
              "\xe0\xa0\x80\xe1\x80\x80\xed\x80\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"},
        citat{"OverlongThreeByteFormIsOctal", "\xe0\x9f\xbf", "\\340\\237\\277"},
        citat{"SurrogateIsOctal", "\xed\xa0\x80", "\\355\\240\\200"},
        citat{"FourByteLettersStay", "\xf0\x90\x80\x80\xf1\x80\x80\x80\xf4\x8f\xbf\xbf",
              "\xf0\x90\x80\x80\xf1\x80\x80\x80\xf4\x8f\xbf\xbf"},
        citat{"OverlongFourByteFormIsOctal", "\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
        citat{"BeyondU10FFFFIsOctal", "\xf4\x90\x80\x80\xf5\x80", "\\364\\220\\200\\200\\365\\200"},
        citat{"StrayContinuationBytesAreOctal", "\x80\xbf\xff", "\\200\\277\\377"},
        // as long as a four-byte letter: no lead byte, so no letter
        citat{"FourStrayContinuationBytesAreOctal", "\x80\x80\x80\x80", "\\200\\200\\200\\200"},
        citat{"LeadByteBeyondF4IsOctal", "\xf5\x80\x80\x80", "\\365\\200\\200\\200"},
        citat{"LetterCutShortIsOctal", "\xe2\x82", "\\342\\202"},
        citat{"BadLaterByteEscapesOnlyTheStart", "\xe2\x82\x41\xf0\x90\x80\xc0",
              "\\342\\202A\\360\\220\\200\\300"}),
    [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
