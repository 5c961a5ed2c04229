// How many cores this process may run on.
#pragma once

// The cores the process's affinity allows (a container's or a `taskset`'s
// share of the machine), else as many as the machine has online; at
// least 1.
unsigned dxUsableCores();
