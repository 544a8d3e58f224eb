#include "pauza.h"

#include <cstdlib>

// The command processor has a pause of its own, with the message users there know.
bool pauza()
{
    static_cast<void>(std::system("pause"));
    return true;
}
