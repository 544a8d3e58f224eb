// The terminal on Windows: the console has no job control, so there is nothing to own.

#include "terminal.h"

#include <iostream>

// The console has no job control, and the command processor's pause holds it on its own.
void sleduj_terminal() {}

void pytame_sa(std::string_view /*otazka*/, bool /*konci_riadok*/) {}

void opytali_sme_sa() {}

void zapis_chybu(std::string_view riadok)
{
    std::cerr << riadok << std::flush;
}
