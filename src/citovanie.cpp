// How a message shows an argument that the program did not take: quoted, with nothing in it
// that could act on the terminal.

#include "citovanie.h"

#include <cstddef>

namespace {

// The length of the printable UTF-8 letter at the start of `s`, or 0 when its first byte must be
// escaped: an ASCII control or DEL, a C1 control (U+0080 to U+009F), or no valid UTF-8 at all
// (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
std::size_t pismeno(std::string_view s)
{
    const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char prvy = b(0);
    if (prvy < 0x80) {
        return prvy >= 0x20 && prvy != 0x7f ? 1 : 0;
    }
    std::size_t dlzka = 0;
    if (prvy >= 0xc2 && prvy <= 0xdf) {
        dlzka = 2;
    } else if (prvy >= 0xe0 && prvy <= 0xef) {
        dlzka = 3;
    } else if (prvy >= 0xf0 && prvy <= 0xf4) {
        dlzka = 4;
    } else {
        return 0;
    }
    // The second byte's range rules out C1 controls, overlong forms, surrogates and code points
    // beyond U+10FFFF.
    unsigned char od = 0x80;
    unsigned char po = 0xbf;
    switch (prvy) {
    case 0xc2: // U+0080 to U+009F are the C1 controls
    case 0xe0:
        od = 0xa0;
        break;
    case 0xed:
        po = 0x9f;
        break;
    case 0xf0:
        od = 0x90;
        break;
    case 0xf4:
        po = 0x8f;
        break;
    default:
        break;
    }
    if (s.size() < dlzka || b(1) < od || b(1) > po) {
        return 0;
    }
    for (std::size_t i = 2; i < dlzka; ++i) {
        if (b(i) < 0x80 || b(i) > 0xbf) {
            return 0;
        }
    }
    return dlzka;
}

void pridaj_escape(std::string& kam, unsigned char bajt)
{
    constexpr std::string_view pomenovane = "\a\b\t\n\v\f\r";
    constexpr std::string_view pismena = "abtnvfr";
    kam += '\\';
    if (const auto i = pomenovane.find(static_cast<char>(bajt)); i != std::string_view::npos) {
        kam += pismena[i];
        return;
    }
    for (const int posun : {6, 3, 0}) {
        kam += static_cast<char>('0' + ((bajt >> posun) & 7));
    }
}

} // namespace

std::string citovane(std::string_view argument)
{
    std::string vysledok = "'";
    while (!argument.empty()) {
        const std::size_t dlzka = pismeno(argument);
        const char prvy = argument.front();
        if (dlzka == 0) {
            pridaj_escape(vysledok, static_cast<unsigned char>(prvy));
        } else if (prvy == '\'' || prvy == '\\') {
            vysledok += '\\';
            vysledok += prvy;
        } else {
            vysledok.append(argument.substr(0, dlzka));
        }
        argument.remove_prefix(dlzka == 0 ? 1 : dlzka);
    }
    return vysledok + "'";
}
