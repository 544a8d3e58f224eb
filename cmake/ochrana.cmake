# Hardening as the OpenSSF Compiler Options Hardening Guide for C and C++ recommends, with what
# GCC 12 and clang 14 offer, kept in this one place. Targets that link cestovka_ochrana get it;
# every executable is position-independent.
include(CheckPIESupported)
include(CheckCXXSourceCompiles)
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
    return()
endif()

target_compile_options(
    cestovka_ochrana
    INTERFACE
        -fstack-protector-strong -fstack-clash-protection
        # The optimiser may not reason from undefined behaviour to drop a check the code makes.
        -fno-delete-null-pointer-checks -fno-strict-overflow -fno-strict-aliasing
        -Wformat=2 -Werror=format-security
        # -fstrict-flex-arrays=3 would bound trailing arrays too, but it needs GCC 13.
)
# A variable that nobody gave a value reads as zero, not as what the stack held before.
# clang before 16 keeps that behind a flag of its own.
target_compile_options(
    cestovka_ochrana
    INTERFACE
        -ftrivial-auto-var-init=zero
        $<$<AND:$<CXX_COMPILER_ID:Clang>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,16>>:-enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang>
)
# Indirect jumps and returns land only where the code means them to.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    target_compile_options(cestovka_ochrana INTERFACE -fcf-protection=full)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    target_compile_options(cestovka_ochrana INTERFACE -mbranch-protection=standard)
endif()

# Bounds and preconditions checked inside the standard library; each library has its own switch.
# The probe is quiet: its "Failed" on every libstdc++ build reads like an error.
set(CMAKE_REQUIRED_QUIET ON)
check_cxx_source_compiles("#include <cstddef>
#ifndef _LIBCPP_VERSION
#error not libc++
#endif
int main() {}" CESTOVKA_LIBCXX)
unset(CMAKE_REQUIRED_QUIET)
if(CESTOVKA_LIBCXX)
    target_compile_definitions(cestovka_ochrana INTERFACE _LIBCPP_ENABLE_ASSERTIONS=1)
    message(STATUS "Standard library: libc++, with _LIBCPP_ENABLE_ASSERTIONS")
else()
    target_compile_definitions(cestovka_ochrana INTERFACE _GLIBCXX_ASSERTIONS)
    message(STATUS "Standard library: libstdc++, with _GLIBCXX_ASSERTIONS")
endif()

# FORTIFY needs optimisation, and it would take from AddressSanitizer the calls that it checks.
# A compiler may define a level of its own first; a level given in the flags, as a distribution's
# build flags give theirs, is the builder's choice and stays.
if(NOT CESTOVKA_SANITIZERS AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_options(cestovka_ochrana INTERFACE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
endif()

target_link_options(
    cestovka_ochrana INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack LINKER:--as-needed
    LINKER:--no-copy-dt-needed-entries
)
