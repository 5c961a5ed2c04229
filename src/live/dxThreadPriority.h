// Timing threads (the player's, the recorder's) ask to be woken on time.
#pragma once

// Gives the calling thread the lowest real-time priority and the finest
// timer slack where the system allows it, so that a busy machine delays its
// wake-ups less; where it does not, the thread runs as before.
void dxPreferPunctualWakeups();
