// The closing wait on Windows, through the command processor's own pause.

#include "pauza.h"

#include <cstdlib>

// The command processor has a pause of its own, with the message users there know.
vysledok_pauzy pauza()
{
    static_cast<void>(std::system("pause"));
    return {};
}
