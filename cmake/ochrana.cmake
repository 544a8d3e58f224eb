# Hardening as Debian's dpkg-buildflags gives it to Debian's own packages, kept in this one place.
# Targets that link cestovka_ochrana get it; every executable is position-independent.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(cestovka_ochrana INTERFACE)
if(WIN32)
    # Randomised load addresses across all 64 bits, and no code run from data pages.
    target_link_options(
        cestovka_ochrana INTERFACE LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat
        # The time of linking stays out of the header, so that every build gives the same bytes.
        LINKER:--no-insert-timestamp
    )
else()
    target_compile_options(cestovka_ochrana INTERFACE -fstack-protector-strong -fstack-clash-protection)
    # FORTIFY needs optimisation, and it would take from AddressSanitizer the calls that it checks.
    if(NOT CESTOVKA_SANITIZERS)
        target_compile_definitions(cestovka_ochrana INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    target_link_options(cestovka_ochrana INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
endif()
