#pragma once

// Ends the process at once, abnormally (a trap, no clean-up); for a managed exception that reached the
// top of the main thread.
[[noreturn]] inline void TrapUnreachable()
{
    __builtin_trap();
}
