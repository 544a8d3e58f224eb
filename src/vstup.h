#pragma once

#include <cstddef>

// Standard input, for the replies and for the closing wait.

// Makes std::cin read the replies so that an input left non-blocking by another program is
// waited for like any other, and so that a failed read can be told from the end of the input.
void priprav_vstup();

// The system's cause (errno) when reading standard input failed (a directory, a closed descriptor,
// a terminal that went away), as opposed to meeting its end; else 0.
int chyba_vstupu();

#if !defined(_WIN32)
// Reads up to `kolko` bytes of standard input, blocking as a read does whatever the descriptor's
// flags, and waiting through signals. Gives the count read, 0 at the end, or -1 with errno set.
// `prevzaty`, where given, is set when the terminal was given back and taken again before the
// bytes came: whatever came before them is gone, and they begin anew.
long citaj_vstup(char* kam, std::size_t kolko, bool* prevzaty = nullptr);
#endif
