#include "terminal.h"

// The console has no job control, and the command processor's pause holds it on its own.
void sleduj_terminal() {}

void pytame_sa(std::string_view /*otazka*/) {}

void opytali_sme_sa() {}
