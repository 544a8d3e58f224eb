// The terminal's table of states, walked directly: every sequence of events from the first
// question keeps the terminal given back wherever the program stops, ends or lets the user's shell
// have it, and takes it only where it may.

#include "stav_terminalu.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::array<udalost, 13> udalosti{
    udalost::otazka,        udalost::cakanie,    udalost::cakanie_v_pozadi, udalost::citanie_v_pozadi,
    udalost::odmietnute,    udalost::zastavenie, udalost::zastavil_sa,      udalost::stratene,
    udalost::v_popredi,     udalost::v_pozadi,   udalost::rezim_zmeneny,    udalost::koniec_signalom,
    udalost::koniec_cakania};

// What the terminal is like as the actions leave it, for a take that succeeds.
struct terminal {
    stav s = stav::pri_otazke;
    bool jeden_klaves = false;
};

// Carries out one transition on the model, checking each action against what came before it.
::testing::AssertionResult krok(terminal& t, udalost u)
{
    const prechod p = po_udalosti(t.s, u);
    const bool predtym = t.jeden_klaves;
    if ((p.akcie & akcia::vrat) != 0) {
        t.jeden_klaves = false;
    }
    if ((p.akcie & (akcia::zastav | akcia::skonci)) != 0 && t.jeden_klaves) {
        return ::testing::AssertionFailure() << "stops or ends with the terminal in one-key mode";
    }
    if ((p.akcie & akcia::vezmi) != 0) {
        // Taken again only where the modes are no longer ours, or were given back.
        if (predtym && u != udalost::rezim_zmeneny) {
            return ::testing::AssertionFailure() << "takes a terminal it holds";
        }
        if (u == udalost::v_pozadi || u == udalost::stratene || u == udalost::koniec_cakania) {
            return ::testing::AssertionFailure() << "takes a terminal that is not its own";
        }
        t.jeden_klaves = true;
    }
    // Shown again: a question once the stop that left it is over, the prompt with the terminal taken.
    if ((p.akcie & akcia::ukaz) != 0 && (p.akcie & akcia::vezmi) == 0 && t.s != stav::zastaveny) {
        return ::testing::AssertionFailure()
               << "shows again what no stop left, or the prompt without taking the terminal";
    }
    if (t.s == stav::pusteny && (p.akcie & ~akcia::skonci) != 0) {
        return ::testing::AssertionFailure() << "acts on a terminal it has let go of";
    }
    t.s = p.novy;
    if (t.jeden_klaves != drzany(t.s)) {
        return ::testing::AssertionFailure()
               << "the state says " << (drzany(t.s) ? "held" : "not held") << ", the terminal is "
               << (t.jeden_klaves ? "" : "not ") << "in one-key mode";
    }
    return ::testing::AssertionSuccess();
}

std::string nazov(const std::vector<udalost>& cesta)
{
    std::string n;
    for (const udalost u : cesta) {
        n += std::to_string(static_cast<int>(u)) + ' ';
    }
    return n;
}

// Every sequence of up to five events: 12^5 paths, each also ended by the wait's end and by a
// signal that ends the program.
TEST(StavTerminalu, EveryPathKeepsTheTerminalTheUsersWhereverTheProgramStopsEndsOrYields)
{
    std::vector<udalost> cesta;
    const auto prejdi = [&](const auto& sam, const terminal& t, int hlbka) -> void {
        for (const udalost koniec : {udalost::koniec_cakania, udalost::koniec_signalom}) {
            terminal k = t;
            ASSERT_TRUE(krok(k, koniec)) << "after " << nazov(cesta);
            EXPECT_EQ(k.s, stav::pusteny) << "after " << nazov(cesta);
            EXPECT_FALSE(k.jeden_klaves) << "left in one-key mode after " << nazov(cesta);
        }
        if (hlbka == 0) {
            return;
        }
        for (const udalost u : udalosti) {
            terminal dalej = t;
            cesta.push_back(u);
            ASSERT_TRUE(krok(dalej, u)) << "at the last of " << nazov(cesta);
            sam(sam, dalej, hlbka - 1);
            cesta.pop_back();
        }
    };
    prejdi(prejdi, terminal{}, 5);
}

// The turns a user meets, each by name.
struct tah {
    const char* nazov;
    stav z;
    udalost u;
    stav do_;
    unsigned akcie;
};

void PrintTo(const tah& t, std::ostream* os)
{
    *os << t.nazov;
}

class StavTerminaluTah : public ::testing::TestWithParam<tah> {};

TEST_P(StavTerminaluTah, GoesWhereTheUserExpects)
{
    const prechod p = po_udalosti(GetParam().z, GetParam().u);
    EXPECT_EQ(p.novy, GetParam().do_);
    EXPECT_EQ(p.akcie, GetParam().akcie);
}

using namespace akcia;

INSTANTIATE_TEST_SUITE_P(
    Tahy, StavTerminaluTah,
    ::testing::Values(
        tah{"CtrlZAtTheWaitGivesBackEndsThePromptsLineAndStops", stav::drzime, udalost::zastavenie,
            stav::vrateny, vrat | novy_riadok | zastav},
        tah{"FgAfterAStopTakesAgainAndShowsThePrompt", stav::vrateny, udalost::v_popredi, stav::drzime,
            vezmi | ukaz},
        tah{"BgAfterAStopStopsAgainAsAReadWould", stav::vrateny, udalost::v_pozadi, stav::vrateny, zastav},
        tah{"SigstopAndAShellsModesTakeAgain", stav::drzime, udalost::rezim_zmeneny, stav::drzime,
            vezmi | ukaz},
        tah{"AStrayContChangesNothing", stav::drzime, udalost::v_popredi, stav::drzime, 0},
        tah{"AShellTakingItBackGetsItWithoutAStop", stav::drzime, udalost::stratene, stav::vrateny,
            vrat | novy_riadok},
        tah{"CtrlCAtTheWaitGivesBackAndEnds", stav::drzime, udalost::koniec_signalom, stav::pusteny,
            vrat | novy_riadok | skonci},
        tah{"CtrlCAtAQuestionEnds", stav::pri_otazke, udalost::koniec_signalom, stav::pusteny, skonci},
        tah{"FgAfterAStopAtAQuestionAsksAgain", stav::zastaveny, udalost::v_popredi, stav::pri_otazke, ukaz},
        tah{"ARefusedTakeReadsALine", stav::drzime, udalost::odmietnute, stav::pri_otazke, vrat},
        tah{"AWaitBegunInTheBackgroundStopsFirst", stav::pri_otazke, udalost::cakanie_v_pozadi, stav::vrateny,
            zastav},
        tah{"AQuestionReadFromTheBackgroundStopsFirst", stav::pri_otazke, udalost::citanie_v_pozadi,
            stav::zastaveny, zastav},
        tah{"AStopThatCannotBeHadAtAQuestionReadsIt", stav::zastaveny, udalost::odmietnute, stav::pri_otazke,
            0}),
    [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
