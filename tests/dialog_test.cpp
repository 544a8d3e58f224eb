// The whole program, run as a user would with the replies piped in.

#include "proces.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

namespace {

// Windows writes its own line ends and its command processor prints its own pause message.
bool na_windows()
{
    const char* platforma = std::getenv("CESTOVKA_PLATFORM");
    return platforma && std::string(platforma) == "windows";
}

std::string koniec_riadku() { return na_windows() ? "\r\n" : "\n"; }

struct ceny {
    std::string zajazd;
    std::string letenka;
    std::string spolu;
};

// The digits that follow `znacka` up to the line end, or "" when the line is not there.
std::string cislo_za(const std::string& vystup, const std::string& znacka)
{
    const std::size_t zaciatok = vystup.find(znacka);
    if (zaciatok == std::string::npos) {
        return "";
    }
    const std::size_t od = zaciatok + znacka.size();
    return vystup.substr(od, vystup.find(koniec_riadku(), od) - od);
}

// Prices come from the clock: each must lie in its range and the total must be their sum.
ceny skontroluj_ceny(const std::string& vystup)
{
    ceny c{cislo_za(vystup, "nproduktu - zajazd jeho cena: "),
           cislo_za(vystup, "nproduktu - letenka jeho cena: "),
           cislo_za(vystup, koniec_riadku() + "cena spolu")};
    for (const std::string* cislo : {&c.zajazd, &c.letenka, &c.spolu}) {
        const bool len_cifry = !cislo->empty() && cislo->find_first_not_of("0123456789") == std::string::npos;
        if (!len_cifry || (*cislo)[0] == '0') {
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
    return c;
}

struct odpovede {
    const char* nazov;
    std::string vstup;
    // What the report must show for each reply.
    std::string dest;
    std::string pd;
    std::string odkial;
    std::string kam;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const odpovede& o, std::ostream* os) { *os << o.nazov; }

void skontroluj_spravu(const beh& b, const odpovede& o)
{
    ASSERT_FALSE(b.vyprsal) << "the run did not end by itself";
    EXPECT_EQ(b.kod, 0);
    EXPECT_EQ(b.chyby, "");
    const ceny c = skontroluj_ceny(b.vystup);
    const std::string eol = koniec_riadku();
    const std::string sprava = "zadaj destinaciu" + eol + "zadaj pd" + eol + "odkial" + eol + "kam" + eol +
                               "nproduktu - zajazd jeho cena: " + c.zajazd + eol +
                               "destinacia " + o.dest + " nakolko dni: " + o.pd + eol +
                               "nproduktu - letenka jeho cena: " + c.letenka + eol +
                               "odkial " + o.odkial + " kam : " + o.kam + eol +
                               "cena spolu" + c.spolu + eol;
    if (na_windows()) {
        // What follows the report is the command processor's own pause.
        EXPECT_EQ(b.vystup.substr(0, sprava.size()), sprava);
        EXPECT_GT(b.vystup.size(), sprava.size());
    } else {
        EXPECT_EQ(b.vystup, sprava + "Pokracujte stlacenim lubovolneho klavesu . . .\n");
    }
}

class Dialog : public ::testing::TestWithParam<odpovede> {};

TEST_P(Dialog, PrintsTheReportThatTheRepliesGive)
{
    const odpovede& o = GetParam();
    skontroluj_spravu(spusti(o.vstup), o);
}

using namespace std::string_literals;

const odpovede pripady[] = {
    {"WorkedExample", "Chorvatsko\n7\nBratislava\nSplit\n", "Chorvatsko", "7", "Bratislava", "Split"},
    {"AllRepliesOnOneLine", "Chorvatsko 7 Bratislava Split\n", "Chorvatsko", "7", "Bratislava", "Split"},
    {"CrLfLineEnds", "Chorvatsko\r\n7\r\nBratislava\r\nSplit\r\n", "Chorvatsko", "7", "Bratislava", "Split"},
    {"EmptyLinesAndBlanksAreSkipped", "\n\n  Rim\n\n\t 14\n\n\nPariz\n \nLondyn\n", "Rim", "14", "Pariz", "Londyn"},
    {"EveryWhitespaceSeparates", "Rim\v7\fPariz\rLondyn", "Rim", "7", "Pariz", "Londyn"},
    {"DiacriticsAreKeptByteForByte", "Ko\xc5\xa1ice\n3\n\xc5\xbdilina\nMn\xc3\xad" "chov\n", "Ko\xc5\xa1ice", "3",
     "\xc5\xbdilina", "Mn\xc3\xad" "chov"},
    {"PunctuationIsVerbatim", "\"Rim\"\n2\nPariz,Orly\n'Londyn'!\n", "\"Rim\"", "2", "Pariz,Orly", "'Londyn'!"},
    {"NulByteBelongsToTheWord", "Ri\0m\n2\nA\nB\n"s, "Ri\0m"s, "2", "A", "B"},
    {"SecondWordOfDestinationFailsTheDays", "Vysoke Tatry\n5\nKosice\nPraha\n", "Vysoke", "0", "", ""},
    {"LettersAfterDaysBecomeTheDeparture", "Rim\n12abc\nPariz\n", "Rim", "12", "abc", "Pariz"},
    {"PointEndsTheDays", "Rim\n3.5\nPariz\n", "Rim", "3", ".5", "Pariz"},
    {"CommaEndsTheDays", "Rim\n1,000\nPariz\n", "Rim", "1", ",000", "Pariz"},
    {"HexPrefixIsNotRead", "Rim\n0x10\nPariz\n", "Rim", "0", "x10", "Pariz"},
    {"NegativeDays", "Rim\n-4\nA\nB\n", "Rim", "-4", "A", "B"},
    {"PlusSignIsDropped", "Rim\n+7\nA\nB\n", "Rim", "7", "A", "B"},
    {"LeadingZerosAreDropped", "Rim\n007\nA\nB\n", "Rim", "7", "A", "B"},
    {"ManyLeadingZeros", "Rim\n0000000000000000000000042\nA\nB\n", "Rim", "42", "A", "B"},
    {"LargestDays", "Rim\n2147483647\nA\nB\n", "Rim", "2147483647", "A", "B"},
    {"SmallestDays", "Rim\n-2147483648\nA\nB\n", "Rim", "-2147483648", "A", "B"},
    {"DaysAboveRangeShowZero", "Rim\n2147483648\nA\nB\n", "Rim", "0", "", ""},
    {"DaysBelowRangeShowZero", "Rim\n-2147483649\nA\nB\n", "Rim", "0", "", ""},
    {"DaysAboveRangeDespiteLeadingZeros", "Rim\n000002147483648\nA\nB\n", "Rim", "0", "", ""},
    {"DaysFarAboveRange", "Rim\n99999999999999999999999\nA\nB\n", "Rim", "0", "", ""},
    {"WordForDaysShowsZero", "Rim\nx\nA\nB\n", "Rim", "0", "", ""},
    {"LoneSignShowsZero", "Rim\n-\nA\nB\n", "Rim", "0", "", ""},
    {"NoInputAtAll", "", "", "0", "", ""},
    {"OnlyBlankLines", "\n\n\n", "", "0", "", ""},
    {"InputEndsAfterDestination", "Rim", "Rim", "0", "", ""},
    {"InputEndsRightAfterDays", "Rim\n7", "Rim", "7", "", ""},
    {"InputEndsAfterDeparture", "Rim\n7\nPariz\n", "Rim", "7", "Pariz", ""},
    {"EndOfInputEndsTheLastWord", "Rim\n7\nPariz\nLondyn", "Rim", "7", "Pariz", "Londyn"},
    {"ExtraRepliesAreIgnored", "Rim\n7\nPariz\nLondyn\nViac\nslov\n", "Rim", "7", "Pariz", "Londyn"},
};

INSTANTIATE_TEST_SUITE_P(Odpovede, Dialog, ::testing::ValuesIn(pripady),
                         [](const auto& info) { return std::string(info.param.nazov); });

TEST(DialogLongReply, KeepsAMegabyteWordWhole)
{
    const std::string slovo(1 << 20, 'a');
    skontroluj_spravu(spusti(slovo + "\n1\nA\nB\n"), {"", "", slovo, "1", "A", "B"});
}

TEST(DialogPrices, RunsSeededInTheSameSecondQuoteTheSamePrices)
{
    // Retry until both runs fall within one second of the clock.
    for (int pokus = 0; pokus < 5; ++pokus) {
        const std::time_t pred = std::time(nullptr);
        const beh prvy = spusti("Rim\n1\nA\nB\n");
        const beh druhy = spusti("Pariz 99 C D\n");
        if (std::time(nullptr) != pred) {
            continue;
        }
        const ceny a = skontroluj_ceny(prvy.vystup);
        const ceny b = skontroluj_ceny(druhy.vystup);
        EXPECT_EQ(a.zajazd, b.zajazd);
        EXPECT_EQ(a.letenka, b.letenka);
        return;
    }
    GTEST_SKIP() << "the clock moved on during every pair of runs";
}

TEST(DialogOutputFailure, ReportsAQuoteThatCouldNotBeWritten)
{
    if (na_windows()) {
        GTEST_SKIP() << "/dev/full is a POSIX device";
    }
    const beh b = spusti("Chorvatsko\n7\nBratislava\nSplit\n", "/dev/full");
    ASSERT_FALSE(b.vyprsal);
    EXPECT_EQ(b.kod, 1);
    EXPECT_EQ(b.chyby, "cestovka: ponuku sa nepodarilo vypisat\n");
}

} // namespace
