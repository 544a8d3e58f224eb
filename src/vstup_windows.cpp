// Standard input on Windows: the C library's, with its error kept apart from the end.

#include "vstup.h"

#include <cerrno>
#include <cstdio>

// std::cin reads through the C library's stdin here, which keeps a read error apart from the end.
// errno may hold whatever start-up left in it; from here on, only a failure sets it.
void priprav_vstup()
{
    errno = 0;
}

// The C library keeps no cause beside the error flag; errno holds the one that the failed read
// left, or none, and then the read failed as any input or output can.
int chyba_vstupu()
{
    if (std::ferror(stdin) == 0) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}
