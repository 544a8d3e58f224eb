// What the closing wait takes for a whole key: every key that the terminal database knows for the
// common terminals, bare and behind Esc as Alt sends it, is whole, and no part of one is.

#include "klaves.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct klaves_terminalu {
    std::string terminal;
    std::string nazov; // the capability, as kf1 or kcuu1
    std::string bajty;
};

// A terminfo string value as the terminal sends it: \E, ^X, the named escapes and octal.
std::string rozviaz(const std::string& hodnota)
{
    std::string bajty;
    for (std::size_t i = 0; i < hodnota.size(); ++i) {
        const char c = hodnota[i];
        if (c == '^' && i + 1 < hodnota.size()) {
            const char za = hodnota[++i];
            bajty += za == '?' ? '\x7f' : static_cast<char>(za & 0x1f);
        } else if (c == '\\' && i + 1 < hodnota.size()) {
            const char za = hodnota[++i];
            const std::string odkial = "Eenrtbfsl0";
            const std::string kam = "\x1b\x1b\n\r\t\b\f \n\x80";
            if (za >= '0' && za <= '7' && i + 2 < hodnota.size() && hodnota[i + 1] >= '0' &&
                hodnota[i + 1] <= '7') {
                bajty += static_cast<char>(std::stoi(hodnota.substr(i, 3), nullptr, 8));
                i += 2;
            } else if (odkial.find(za) != std::string::npos) {
                bajty += kam[odkial.find(za)];
            } else {
                bajty += za; // \\ \^ \, \:
            }
        } else {
            bajty += c;
        }
    }
    return bajty;
}

// Every key string that `infocmp` gives for the terminal, user-defined ones included. kmous is
// left out: it opens a mouse report, which a terminal sends only once mouse tracking is asked
// for, and the program never asks.
std::vector<klaves_terminalu> klavesy(const std::string& terminal)
{
    std::vector<klaves_terminalu> vysledok;
    const std::string prikaz = "infocmp -1 -x '" + terminal + "'";
    const std::unique_ptr<FILE, int (*)(FILE*)> vystup(popen(prikaz.c_str(), "r"), pclose);
    if (!vystup) {
        return vysledok;
    }
    std::string riadok;
    for (int c = std::fgetc(vystup.get()); c != EOF; c = std::fgetc(vystup.get())) {
        if (c != '\n') {
            riadok += static_cast<char>(c);
            continue;
        }
        const auto zaciatok = riadok.find_first_not_of(" \t");
        const auto rovna_sa = riadok.find('=');
        if (zaciatok != std::string::npos && riadok[zaciatok] == 'k' && rovna_sa != std::string::npos &&
            riadok.back() == ',') {
            const std::string nazov = riadok.substr(zaciatok, rovna_sa - zaciatok);
            if (nazov != "kmous") {
                vysledok.push_back(
                    {terminal, nazov, rozviaz(riadok.substr(rovna_sa + 1, riadok.size() - rovna_sa - 2))});
            }
        }
        riadok.clear();
    }
    return vysledok;
}

class KlavesyTerminalov : public ::testing::TestWithParam<const char*> {};

TEST_P(KlavesyTerminalov, EveryKeyIsWholeAndNoPartOfOneIs)
{
    const std::vector<klaves_terminalu> vsetky = klavesy(GetParam());
    ASSERT_GE(vsetky.size(), 10U) << "the terminal database has no keys for " << GetParam()
                                  << "; Debian's ncurses-term has them";
    for (const klaves_terminalu& k : vsetky) {
        for (const std::string& bajty : {k.bajty, "\x1b" + k.bajty}) {
            SCOPED_TRACE(k.nazov + (bajty.size() > k.bajty.size() ? " behind Esc" : ""));
            EXPECT_EQ(dlzka_klavesu(bajty), bajty.size()) << ::testing::PrintToString(bajty);
            for (std::size_t kolko = 1; kolko < bajty.size(); ++kolko) {
                EXPECT_EQ(dlzka_klavesu(bajty.substr(0, kolko)), 0U)
                    << ::testing::PrintToString(bajty.substr(0, kolko)) << " of "
                    << ::testing::PrintToString(bajty);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminfo, KlavesyTerminalov,
                         ::testing::Values("xterm", "rxvt-unicode", "screen", "tmux", "linux", "vt220",
                                           "putty", "konsole", "vte", "gnome", "st", "alacritty", "kitty"),
                         [](const auto& info) {
                             std::string meno = info.param;
                             for (char& c : meno) {
                                 c = c == '-' ? '_' : c;
                             }
                             return meno;
                         });

// What comes that is no key of any terminal: how much of it the wait takes as the key.
struct ine_bajty {
    const char* nazov;
    std::string bajty;
    std::size_t dlzka;
};

void PrintTo(const ine_bajty& b, std::ostream* os)
{
    *os << b.nazov;
}

class NieKlaves : public ::testing::TestWithParam<ine_bajty> {};

TEST_P(NieKlaves, EndsWhereNoKeyCanGoOn)
{
    EXPECT_EQ(dlzka_klavesu(GetParam().bajty), GetParam().dlzka);
}

INSTANTIATE_TEST_SUITE_P(
    Bajty, NieKlaves,
    ::testing::Values(
        ine_bajty{"NothingYet", "", 0}, ine_bajty{"EscEscWaitsForMore", "\x1b\x1b", 0},
        ine_bajty{"LetterCutByAnAsciiByte", "\xc5q", 1},
        ine_bajty{"FourByteLetterCutAfterTwo", "\xf0\x9f!", 2},
        ine_bajty{"StrayContinuationByteAlone", "\x80\x80", 1},
        ine_bajty{"LeadByteBeyondAnyLetterAlone", "\xf8\x80\x80\x80", 1},
        ine_bajty{"SequenceBrokenByAControl", "\x1b[1\r", 3},
        ine_bajty{"SequenceWithAnIntermediateByte", "\x1b[1 q", 5},
        ine_bajty{"SequenceLongerThanAnyKey", "\x1b[" + std::string(najdlhsi_klaves, '1'),
                  najdlhsi_klaves + 2},
        ine_bajty{"SequenceJustShortOfTheLongest", "\x1b[" + std::string(najdlhsi_klaves - 3, '1'), 0},
        ine_bajty{"KeyFollowedByMore", "\x1b[Aq", 3},
        ine_bajty{"EightBitCsiWaitsForMore",
                  "\x9b"
                  "1;5",
                  0},
        ine_bajty{"EightBitCsiKey",
                  "\x9b"
                  "1;5Aq",
                  5},
        ine_bajty{"AltEightBitSs3Key", "\x1b\x8fPq", 3},
        ine_bajty{"EscRunLongerThanAnyKey", std::string(najdlhsi_klaves, '\x1b'), najdlhsi_klaves},
        ine_bajty{"EightBitCsiRunLongerThanAnyKey", "\x9b" + std::string(najdlhsi_klaves, '1'),
                  najdlhsi_klaves + 1}),
    [](const auto& info) { return std::string(info.param.nazov); });

} // namespace
