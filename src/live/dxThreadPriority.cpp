#include "dxThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

void dxPreferPunctualWakeups() {
    // 1 ns instead of the default 50 us of slack on every timed wait.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The thread sleeps between frames, so a real-time priority only moves
    // it ahead of ordinary work when a frame is due. Refused without the
    // right to it: then nothing changes.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}
