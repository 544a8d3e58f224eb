#pragma once

// The one wait of the main line on POSIX (cakanie_posix.cpp): where it lets the signals in and
// acts on what came, until standard input may be read.

// What a wait came to.
enum class po_cakani {
    pripraveny, // standard input may be read
    cas,        // the time ran out
    prevzaty,   // the terminal was given back and taken again meanwhile, which threw away what
                // had been typed: whatever came of a key before is gone
    zlyhal,     // the wait failed: errno says why
};

// Waits until standard input may be read, or `ms` milliseconds have passed (-1 waits for ever).
// While the terminal is not the program's to touch (a shell took it back), it is neither read
// nor written; once it is ours again, the wait takes it again and asks again, and says so.
po_cakani pockaj_na_vstup(int ms);

// A signal interrupts a wait or a read now and then, and it goes on. Interrupted this many times
// in a row, within a second and with nothing read and no time run out between, it is failing (an
// emulator may pass on even signals that the program ignores, but not so many, and not so fast),
// and it is said so rather than spun for ever. Signals that come further apart are no failure,
// however many come.
constexpr int najviac_preruseni = 1000;
// Counts one interruption of the wait or of a read; false once they come as a failing call's do.
bool dalsie_prerusenie();
// Something was read: the interruptions in a row begin again.
void nic_neprerusilo();
