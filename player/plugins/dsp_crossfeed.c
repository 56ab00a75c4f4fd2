/*
 * Headphone crossfeed for Ravlune Radio, and an example of a plug-in (player/dsp/winamp_dsp.h).
 *
 * On headphones each ear hears only its own channel, which makes hard-panned recordings tiring.
 * This plug-in mixes into each channel a share of the other one, low-passed (the head shadows
 * high frequencies) and delayed (the way round the head), as loudspeakers would reach both ears:
 *
 *   out_left  = (left  + g * lowpass(delayed(right))) / (1 + g)
 *   out_right = (right + g * lowpass(delayed(left)))  / (1 + g),   g = 10^(-level / 20)
 *
 * so at low frequencies the crossfed share lies `level` dB below the direct signal, and a signal in
 * the centre keeps its level there. The low-pass is of first order. Streams with one channel pass
 * unchanged; of more channels only the first two are mixed.
 *
 * Settings, each file overriding the one before key by key, the environment last:
 *   dsp_crossfeed.conf beside this library;
 *   $XDG_CONFIG_HOME/ravlune/dsp_crossfeed.conf (default ~/.config/ravlune/dsp_crossfeed.conf);
 *   RAVLUNE_CROSSFEED, e.g. "level=4.5 cutoff=650 delay=280".
 * Files hold "key = value" lines; "#" starts a comment. Keys: level in dB (default 6, 0 to 30),
 * cutoff in Hz (default 700, 100 to 5000), delay in microseconds (default 300, 0 to 1000); values
 * outside the range are moved into it. Configure reads the settings again and logs the values in
 * force to standard error.
 */
#include <dlfcn.h>
#include <limits.h>
#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "player/dsp/winamp_dsp.h"

#define RING 256 /* delay line length; 1 ms at 192 kHz fits */

typedef struct {
    double level, cutoff, delay;
} Settings;

static const Settings kDefaults = {6.0, 700.0, 300.0};
static const Settings kLowest = {0.0, 100.0, 0.0};
static const Settings kHighest = {30.0, 5000.0, 1000.0};

/* Written by Init and Config, read by ModifySamples on the playback thread. */
static _Atomic double level = 6.0, cutoff = 700.0, delay = 300.0;
static atomic_uint generation;

/* Playback thread only. */
static struct {
    unsigned generation;
    int rate;
    double gain, norm, alpha;
    unsigned delayFrames, pos;
    double lowLeft, lowRight;
    short ringLeft[RING], ringRight[RING];
} state = {.generation = UINT_MAX};

static double clampTo(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

/* Applies "key=value" to the settings; 0 for an unknown key or a value that is no number. */
static int apply(Settings* s, const char* key, const char* value) {
    char* end;
    double v = strtod(value, &end);
    if (end == value || !isfinite(v)) return 0;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end) return 0;
    if (!strcmp(key, "level")) s->level = clampTo(v, kLowest.level, kHighest.level);
    else if (!strcmp(key, "cutoff")) s->cutoff = clampTo(v, kLowest.cutoff, kHighest.cutoff);
    else if (!strcmp(key, "delay")) s->delay = clampTo(v, kLowest.delay, kHighest.delay);
    else return 0;
    return 1;
}

static char* trim(char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = strlen(text);
    while (n && strchr(" \t\r\n", text[n - 1])) text[--n] = 0;
    return text;
}

static void applyLine(Settings* s, char* line, const char* where) {
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    char* text = trim(line);
    if (!*text) return;
    char* eq = strchr(text, '=');
    if (eq) *eq = 0;
    if (!eq || !apply(s, trim(text), trim(eq + 1))) fprintf(stderr, "crossfeed: ignoring \"%s\" in %s\n", text, where);
}

static void readFile(Settings* s, const char* path) {
    FILE* f = fopen(path, "r");
    if (!f) return;
    char line[256];
    while (fgets(line, sizeof line, f)) applyLine(s, line, path);
    fclose(f);
}

static void readEnvironment(Settings* s) {
    const char* env = getenv("RAVLUNE_CROSSFEED");
    if (!env) return;
    char copy[256];
    snprintf(copy, sizeof copy, "%s", env);
    char* save;
    for (char* item = strtok_r(copy, " \t,;", &save); item; item = strtok_r(NULL, " \t,;", &save))
        applyLine(s, item, "RAVLUNE_CROSSFEED");
}

static void loadSettings(void) {
    Settings s = kDefaults;
    char path[PATH_MAX];
    Dl_info self;
    if (dladdr((void*)&kDefaults, &self) && self.dli_fname) {
        const char* slash = strrchr(self.dli_fname, '/');
        int folder = slash ? (int)(slash - self.dli_fname + 1) : 0;
        snprintf(path, sizeof path, "%.*sdsp_crossfeed.conf", folder, self.dli_fname);
        readFile(&s, path);
    }
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (xdg && *xdg == '/') snprintf(path, sizeof path, "%s/ravlune/dsp_crossfeed.conf", xdg);
    else snprintf(path, sizeof path, "%s/.config/ravlune/dsp_crossfeed.conf", home ? home : "");
    readFile(&s, path);
    readEnvironment(&s);
    atomic_store(&level, s.level);
    atomic_store(&cutoff, s.cutoff);
    atomic_store(&delay, s.delay);
    atomic_fetch_add(&generation, 1);
}

static int init(winampDSPModule* m) {
    (void)m;
    loadSettings();
    return 0;
}

static void config(winampDSPModule* m) {
    (void)m;
    loadSettings();
    fprintf(stderr, "crossfeed: level %.1f dB, cutoff %.0f Hz, delay %.0f us\n", atomic_load(&level),
            atomic_load(&cutoff), atomic_load(&delay));
}

static void prepare(int rate) {
    const unsigned now = atomic_load(&generation);
    if (now == state.generation && rate == state.rate) return;
    if (rate != state.rate) {
        memset(state.ringLeft, 0, sizeof state.ringLeft);
        memset(state.ringRight, 0, sizeof state.ringRight);
        state.lowLeft = state.lowRight = 0;
    }
    state.generation = now;
    state.rate = rate;
    state.gain = pow(10.0, -atomic_load(&level) / 20.0);
    state.norm = 1.0 / (1.0 + state.gain);
    state.alpha = 1.0 - exp(-2.0 * M_PI * atomic_load(&cutoff) / rate);
    const double frames = floor(atomic_load(&delay) * rate / 1e6 + 0.5);
    state.delayFrames = frames < RING - 1 ? (unsigned)frames : RING - 1;
}

static short toSample(double v) {
    v = floor(v + 0.5);
    return (short)(v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : v);
}

static int modify(winampDSPModule* m, short int* samples, int frames, int bps, int nch, int srate) {
    (void)m;
    if (bps != 16 || nch < 2 || srate <= 0) return frames;
    prepare(srate);
    for (int i = 0; i < frames; ++i) {
        short* frame = samples + (size_t)i * (size_t)nch;
        const short left = frame[0], right = frame[1];
        state.ringLeft[state.pos] = left;
        state.ringRight[state.pos] = right;
        const unsigned from = (state.pos + RING - state.delayFrames) % RING;
        state.lowLeft += state.alpha * (state.ringLeft[from] - state.lowLeft);
        state.lowRight += state.alpha * (state.ringRight[from] - state.lowRight);
        state.pos = (state.pos + 1) % RING;
        frame[0] = toSample((left + state.gain * state.lowRight) * state.norm);
        frame[1] = toSample((right + state.gain * state.lowLeft) * state.norm);
    }
    return frames;
}

static void quit(winampDSPModule* m) { (void)m; }

static winampDSPModule module = {"Headphone crossfeed", 0, 0, config, init, modify, quit};

static winampDSPModule* getModule(int which) { return which == 0 ? &module : 0; }

static winampDSPHeader header = {0x20, "Ravlune Radio crossfeed", getModule};

RAVLUNE_DSP_EXPORT winampDSPHeader* winampDSPGetHeader2(void) { return &header; }
