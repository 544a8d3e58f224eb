#pragma once

// Holds the console open after the quote until the user presses a key,
// so that a window opened just for this program does not vanish with the report.
// False when the terminal could not be given back as the user had it.
bool pauza();
