#pragma once

#include <cstddef>
#include <string_view>

// Keys as terminals send them, read by their grammar rather than from a list: a letter of UTF-8
// by its first byte; an escape sequence (ECMA-48's CSI with its parameter, intermediate and final
// bytes, SS3, and the Linux console's ESC [ [ x); any of these behind Esc, as Alt sends them.

// The longest key that the grammar takes; past this many bytes an unfinished sequence is no key.
constexpr std::size_t najdlhsi_klaves = 32;

// How many of the bytes make the key that they begin with, or 0 while they are only its beginning.
std::size_t dlzka_klavesu(std::string_view bajty);
