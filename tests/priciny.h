#pragma once

// The causes that the failure library can give a call, by the names the sweep writes them with.

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

// The errno of a cause's name, or 0 for a name the list lacks.
inline int cislo_priciny(const char* meno)
{
    constexpr std::array<std::pair<const char*, int>, 12> priciny{{{"EIO", EIO},
                                                                   {"ENOSPC", ENOSPC},
                                                                   {"EFBIG", EFBIG},
                                                                   {"EPIPE", EPIPE},
                                                                   {"EBADF", EBADF},
                                                                   {"EINTR", EINTR},
                                                                   {"EAGAIN", EAGAIN},
                                                                   {"ENOMEM", ENOMEM},
                                                                   {"EACCES", EACCES},
                                                                   {"EMFILE", EMFILE},
                                                                   {"ENFILE", ENFILE},
                                                                   {"EINVAL", EINVAL}}};
    for (const auto& [nazov, cislo] : priciny) {
        if (std::strcmp(nazov, meno) == 0) {
            return cislo;
        }
    }
    return 0;
}
