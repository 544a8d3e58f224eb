#pragma once

// Who holds the foreground of the terminal that the program reads, and so whether that terminal
// is the program's to touch now: the kernel's job control where the terminal is the program's
// controlling one, /proc where an ancestor controls it.

enum class popredie {
    nase,   // ours to touch
    cudzie, // another group's: a shell has it
    neviem, // cannot be told now: what was known last stands
    nikoho, // the ancestor that controls it is gone, as at a hangup
};

// What standard input is to the program; learned once, before the first question.
enum class terminal_vstupu {
    ziadny,     // not a terminal
    vlastny,    // the program's controlling terminal
    cez_predka, // an ancestor's controlling terminal (setsid -w, su -c): ours while its group holds
                // the foreground
    nicij,      // nobody's controlling terminal: ours alone
    cudzi,      // the controlling terminal of a session with no ancestor of ours in it (setsid
                // without -w): the shell that has it reads it beside us
    za_obzorom, // kept from outside our PID namespace, in a session of our own (unshare -pf with
                // setsid -w or su -c inside): who holds its foreground cannot be seen from here
};

terminal_vstupu zisti_terminal_vstupu();

// The foreground as the kernel's job control sees it from descriptor `fd`; async-signal-safe.
// `nase` where the terminal is not our controlling one (nothing of ours to yield there), `neviem`
// inside a PID namespace whose leaders are outside it, where both groups read as 0, and when the
// look fails.
popredie popredie_podla_jadra(int fd);

// The foreground as it stands for the terminal behind `fd`, through the ancestor that controls
// it where there is one; `neviem` while that ancestor is unknown.
popredie kto_ma_popredie(terminal_vstupu druh, int fd);

// Looks again for the ancestor that controls the terminal, where the last look failed: the wait
// does so before each of its looks at the foreground, so that a look that failed once does not
// leave the keeper unknown for good.
void hladaj_strazcu_znova();
