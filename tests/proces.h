#pragma once

// Starts the built program as a user would, and reports what a run through pipes did.

#include <chrono>
#include <string>
#include <string_view>

struct beh {
    std::string vystup;   // everything written to standard output
    std::string chyby;    // everything written to standard error
    int kod = -1;         // exit status, when the program exited
    int signal = 0;       // the signal that ended it, when one did
    bool vyprsal = false; // killed because it outran the time limit
};

// True when the program under test is a Windows build: its lines end in CR LF and its
// command processor prints its own pause message.
bool na_windows();

// Replaces a forked child with the program under test: CESTOVKA_EXE, run by CESTOVKA_LAUNCHER
// when that is set (an emulator or a checker), or else the program built beside the tests.
[[noreturn]] void spusti_program();

// Feeds `vstup` to standard input and closes it. With `vystup_do`, standard output goes to
// that file instead of being captured.
beh spusti(std::string_view vstup, const char* vystup_do = nullptr,
           std::chrono::seconds limit = std::chrono::seconds(60));
