#pragma once

// Where the run stands with the terminal, what can happen to it, and what the owner of the
// terminal does then: one table. The owner alone moves the state, on the main line; the signal
// handlers only record what came.

enum class stav : unsigned char {
    pri_otazke, // a question, or a wait that reads a line: the terminal is as the user has it
    zastaveny,  // stopped, or set aside, at a question: shown again once the terminal is ours again
    drzime,     // the closing wait holds the terminal in one-key mode
    vrateny,    // the wait gave the terminal back: taken again once it is ours again
    pusteny,    // the wait is over; the terminal is the user's for good
};

enum class udalost : unsigned char {
    otazka,           // a question is being asked
    cakanie,          // the closing wait begins in the foreground, its prompt written
    cakanie_v_pozadi, // the closing wait begins in the background: a read from there would stop us
    citanie_v_pozadi, // a question is to be read from the background: stop first, as the kernel would
    odmietnute,       // the terminal is not to be had: it refused one-key mode, or stays in the background
    zastavenie,       // a stop signal while the wait holds the terminal
    zastavil_sa,      // a stop that a handler carried out at once, where nothing was held
    stratene,         // a shell took the terminal back with no stop of ours (a session of our own)
    v_popredi,        // continued, or the terminal ours again, in the foreground
    v_pozadi,         // continued in the background
    rezim_zmeneny,    // continued in the foreground, but the one-key mode is not as set (SIGSTOP)
    koniec_signalom,  // a signal that ends the program
    koniec_cakania,   // the wait has its key, or gives up
};

// What the owner does, in this order.
namespace akcia {
constexpr unsigned vrat = 1U << 0U;        // the modes and the marks back as the user had them
constexpr unsigned novy_riadok = 1U << 1U; // the shell's next line begins below the prompt
constexpr unsigned skonci = 1U << 2U;      // end as the signal's default action would
constexpr unsigned zastav = 1U << 3U;      // stop as the signal's default action would
constexpr unsigned vezmi = 1U << 4U;       // throw away what was typed, one-key mode, marks asked for
constexpr unsigned ukaz = 1U << 5U;        // what the user was last asked, again, on a line of its own
} // namespace akcia

struct prechod {
    stav novy;
    unsigned akcie;
};

// The one table: from each state, at each event, the next state and what to do.
prechod po_udalosti(stav s, udalost u);

// What the rest of the owner needs to know of a state, said here alone.
// Whether the terminal is in one-key mode.
bool drzany(stav s);
// Whether the closing wait has begun and goes on: it holds the terminal, or will take it again.
bool caka(stav s);
// Whether the terminal is set aside: given back, or stopped at a question, and the shell's until
// it is ours again.
bool bokom(stav s);
// Whether a question is asked, or was when a stop set it aside: a read of it from the background
// must stop first, as the kernel would stop it.
bool pri_otazke(stav s);
