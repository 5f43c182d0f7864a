#include "fw/quit_signals.hpp"
#include "merovale/app.hpp"

// Run by the loader before any library's constructors, so that no thread ever
// takes a quit signal with its default action.
[[gnu::section(".preinit_array"), gnu::used]] static void (*const block_quit_signals)(int, char**, char**) =
    &fw::block_quit_signals_at_load;

int main() { return merovale::run(); }
