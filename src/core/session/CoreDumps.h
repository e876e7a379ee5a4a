// Keeps the process's memory out of core dumps: it holds the mail password and the SMTP AUTH
// token, and a crash must not leave them in a file. Both programs call this first thing.
#pragma once

// Sets the core size limit to zero and marks the process not dumpable (which also keeps
// other processes of the same user from reading its memory through ptrace or /proc).
// Returns false when the system refused either.
bool disableCoreDumps();
