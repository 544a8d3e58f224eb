#pragma once

#include <string>
#include <string_view>

// An argument as a message shows it: in single quotes, with every byte that could act on the
// terminal (C0 and C1 controls, DEL, bytes that are not UTF-8) written as a C escape, so that
// nothing the user passed can recolour, clear or ring their terminal. Letters stay as they are.
std::string citovane(std::string_view argument);
