/* A plug-in that records how the host calls it. The tests reach its counters through the probe_*
 * functions, with a dlopen of the same file (which shares this copy of the library). */
#include <stdatomic.h>
#include <string.h>
#include <time.h>

#include "player/dsp/winamp_dsp.h"

static atomic_int inits, quits, configs, modifies, configsRunning, configsAtOnce;
static atomic_int lastFrames, lastBps, lastChannels, lastRate;
static atomic_int answer = -1; /* -1: every frame it was given; anything else as it is */
static atomic_int holdConfig;

static int init(winampDSPModule* m) {
    (void)m;
    atomic_fetch_add(&inits, 1);
    return 0;
}

static void config(winampDSPModule* m) {
    (void)m;
    int running = atomic_fetch_add(&configsRunning, 1) + 1;
    atomic_fetch_add(&configs, 1);
    if (running > atomic_load(&configsAtOnce)) atomic_store(&configsAtOnce, running);
    const struct timespec pause = {0, 1000000};
    while (atomic_load(&holdConfig)) nanosleep(&pause, NULL);
    atomic_fetch_sub(&configsRunning, 1);
}

static int modify(winampDSPModule* m, short int* samples, int frames, int bps, int nch, int srate) {
    (void)m;
    atomic_fetch_add(&modifies, 1);
    atomic_store(&lastFrames, frames);
    atomic_store(&lastBps, bps);
    atomic_store(&lastChannels, nch);
    atomic_store(&lastRate, srate);
    /* Every sample of the block is touched, so a block past its end shows under ASan. */
    for (int i = 0; i < frames * nch; ++i) samples[i] = (short)-samples[i];
    int a = atomic_load(&answer);
    return a == -1 ? frames : a;
}

static void quit(winampDSPModule* m) {
    (void)m;
    atomic_fetch_add(&quits, 1);
}

static winampDSPModule module = {PROBE_NAME, 0, 0, config, init, modify, quit};

static winampDSPModule* getModule(int which) { return which == 0 ? &module : 0; }

static winampDSPHeader header = {0x20, PROBE_NAME, getModule};

RAVLUNE_DSP_EXPORT winampDSPHeader* winampDSPGetHeader2(void) { return &header; }

RAVLUNE_DSP_EXPORT int probe_count(const char* what) {
    if (!strcmp(what, "init")) return atomic_load(&inits);
    if (!strcmp(what, "quit")) return atomic_load(&quits);
    if (!strcmp(what, "config")) return atomic_load(&configs);
    if (!strcmp(what, "configs at once")) return atomic_load(&configsAtOnce);
    if (!strcmp(what, "config running")) return atomic_load(&configsRunning);
    if (!strcmp(what, "modify")) return atomic_load(&modifies);
    if (!strcmp(what, "frames")) return atomic_load(&lastFrames);
    if (!strcmp(what, "bps")) return atomic_load(&lastBps);
    if (!strcmp(what, "channels")) return atomic_load(&lastChannels);
    if (!strcmp(what, "rate")) return atomic_load(&lastRate);
    return -1;
}

RAVLUNE_DSP_EXPORT void probe_set_answer(int frames) { atomic_store(&answer, frames); }
RAVLUNE_DSP_EXPORT void probe_hold_config(int hold) { atomic_store(&holdConfig, hold); }
