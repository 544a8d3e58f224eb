// The grammar of keys: how many bytes make the key that they begin with.

#include "klaves.h"

namespace {

constexpr char esc = '\x1b';
constexpr char csi = '\x9b';
constexpr char ss3 = '\x8f';

bool medzi(char bajt, unsigned char od, unsigned char po)
{
    const auto b = static_cast<unsigned char>(bajt);
    return b >= od && b <= po;
}

// A letter takes as many bytes as its first one says; a byte that cannot go on it ends it early,
// so that a stray byte never makes the wait swallow a key typed after it.
std::size_t pismeno(std::string_view k)
{
    const auto prvy = static_cast<unsigned char>(k.front());
    const std::size_t dlzka = prvy >= 0xf8 ? 1 : prvy >= 0xf0 ? 4 : prvy >= 0xe0 ? 3 : prvy >= 0xc0 ? 2 : 1;
    for (std::size_t i = 1; i < dlzka; ++i) {
        if (i == k.size()) {
            return 0;
        }
        if (!medzi(k[i], 0x80, 0xbf)) {
            return i;
        }
    }
    return dlzka;
}

// From `od` on: parameter bytes, then intermediate bytes, then the final byte. rxvt ends its
// shifted keys in '$' (ESC [ 2 $), which ECMA-48 counts as an intermediate byte; no key of any
// terminal goes on past one, so it ends the key there.
std::size_t sekvencia(std::string_view k, std::size_t od)
{
    std::size_t i = od;
    while (i < k.size() && medzi(k[i], 0x30, 0x3f)) {
        ++i;
    }
    if (i < k.size() && i > od && k[i] == '$') {
        return i + 1;
    }
    while (i < k.size() && medzi(k[i], 0x20, 0x2f)) {
        ++i;
    }
    if (i == k.size()) {
        return 0;
    }
    // A byte that belongs to no sequence ends a broken one before it.
    return medzi(k[i], 0x40, 0x7e) ? i + 1 : i;
}

} // namespace

std::size_t dlzka_klavesu(std::string_view bajty)
{
    if (bajty.empty()) {
        return 0;
    }
    std::size_t dlzka = 0;
    if (bajty.front() == csi || bajty.front() == ss3) {
        // The 8-bit forms of ESC [ and ESC O, which a terminal set to send C1 controls uses.
        dlzka = sekvencia(bajty, 1);
    } else if (bajty.front() != esc) {
        return pismeno(bajty);
    } else if (bajty.size() == 1) {
        return 0;
    } else if (bajty[1] == '[' && bajty.size() > 2 && bajty[2] == '[') {
        dlzka = bajty.size() > 3 ? 4 : 0; // the Linux console's F1 to F5: ESC [ [ A to E
    } else if (bajty[1] == '[' || bajty[1] == 'O') {
        dlzka = sekvencia(bajty, 2);
    } else {
        // Esc before a key: Alt and that key, Esc Esc [ A included.
        const std::size_t za = dlzka_klavesu(bajty.substr(1));
        dlzka = za == 0 ? 0 : 1 + za;
    }
    // A sequence that runs on past any key is none: what came of it is all there will be.
    if (dlzka == 0 && bajty.size() >= najdlhsi_klaves) {
        return bajty.size();
    }
    return dlzka;
}
