#pragma once

// Starts the built program as a user would, and reports what a run through pipes did.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct beh {
    std::string vystup;       // everything written to standard output
    std::string chyby;        // everything written to standard error
    int kod = -1;             // exit status, when the program exited
    int signal = 0;           // the signal that ended it, when one did
    bool vyprsal = false;     // killed because it outran the time limit
    std::time_t zaciatok = 0; // the clock's second just before the program started
    std::time_t koniec = 0;   // and just after it ended
};

struct nastavenia_behu {
    const char* vystup_do = nullptr; // a file for standard output, instead of capturing it
    const char* vstup_z = nullptr;   // a file for standard input, instead of `vstup`
    bool bez_vstupu = false;         // standard input closed, as `cestovka <&-` leaves it
    std::vector<std::string> argumenty;
    std::size_t pamat = 0; // a cap on the program's address space in bytes, or 0 for none
    std::chrono::seconds limit{60};
};

// True when the program under test is a Windows build: its lines end in CR LF and its
// command processor prints its own pause message.
bool na_windows();

// A limit of time that only a run gone wrong reaches, times CESTOVKA_LEHOTY_KRAT (a whole number,
// 1 when unset) for a builder slower than a desk machine; it widens no measurement of the program.
std::chrono::milliseconds lehota(std::chrono::milliseconds limit);

// CESTOVKA_LAUNCHER: what runs the program under test (an emulator or a checker), or "".
std::string spustac();

// The command that runs the program under test with these arguments: CESTOVKA_EXE, run by
// CESTOVKA_LAUNCHER when that is set (an emulator or a checker), or else the program built beside
// the tests.
std::vector<std::string> prikaz_programu(const std::vector<std::string>& argumenty = {});

// Replaces a forked child with the command.
[[noreturn]] void spusti_prikaz(std::vector<std::string> prikaz);

// What each process whose standard input is the terminal `cesta` is doing, as the kernel shows the
// system call that a process is blocked in: "read" (of its standard input), "poll", "sleep" (a poll
// of no descriptor too), or the call's number ("running" while it runs).
std::vector<std::string> co_robia(const std::string& cesta);

// Whether any of them waits in a read of it, or in a poll: the descriptors of a poll lie in the
// process's memory, so any poll will do. A program that reads there has done whatever came before.
bool niekto_cita(const std::string& cesta);

// CPU time that a process has used so far, in clock ticks.
long cas_procesora(pid_t pid);

// How many bytes the process has read so far, as the kernel counts them; -1 once it is gone.
long precitane_bajty(pid_t proces);

// Feeds `vstup` to standard input and closes it.
beh spusti(std::string_view vstup, const nastavenia_behu& nastavenia = {});
