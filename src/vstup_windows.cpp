#include "vstup.h"

#include <cerrno>
#include <cstdio>

// std::cin reads through the C library's stdin here, which keeps a read error apart from the end.
void priprav_vstup() {}

// The C library keeps no cause beside the error flag; errno still holds the one that the failed
// read left, unless a later call has changed it.
int chyba_vstupu()
{
    if (std::ferror(stdin) == 0) {
        return 0;
    }
    return errno != 0 ? errno : EIO;
}
