#include "vstup.h"

#include <cstdio>

// std::cin reads through the C library's stdin here, which keeps a read error apart from the end.
void priprav_vstup() {}

bool vstup_zlyhal()
{
    return std::ferror(stdin) != 0;
}
