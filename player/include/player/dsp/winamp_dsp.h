/*
 * Audio effect plug-ins for Ravlune Radio: the contract between the player and a plug-in library.
 *
 * A plug-in is a shared object named dsp_<name>.so in the "plugins" folder beside the program (or,
 * for an installed program, in <prefix>/lib/ravlune/plugins). It exports one C function,
 * winampDSPGetHeader2, returning a header whose getModule(0) yields the module the player uses;
 * other module numbers are ignored. The records below keep the classic Winamp DSP layout with the
 * platform's own pointer sizes and C calling convention.
 *
 * The plug-in runs inside the player's process: a plug-in that crashes, hangs or corrupts memory
 * takes the whole program with it. Keep ModifySamples quick and free of allocation and locks that
 * another thread may hold for long: it runs on the audio playback thread, and the sound stutters
 * while it works.
 *
 * Calls the player makes, all with the module record as the first argument:
 *   Init           at most once per process, on the front end's thread, before the first
 *                  ModifySamples or Config; a non-zero result is not treated as a failure.
 *   ModifySamples  on the playback thread, for every block of decoded audio while the plug-in is
 *                  enabled: 16-bit signed interleaved samples in native byte order, `frames` sample
 *                  frames of `nch` channels (1 or more) at `srate` Hz; bps is always 16. Change the
 *                  samples in place and return the number of frames to play, at most `frames`
 *                  (a larger number is cut to `frames`, a negative one plays nothing).
 *   Config         on a thread of the plug-in's own, at most one at a time, possibly while
 *                  ModifySamples runs on the playback thread; share state between the two safely.
 *                  There is no parent window (hwndParent is null).
 *   Quit           once, when the player shuts down, for every loaded plug-in, also one that was
 *                  never initialised; no ModifySamples call follows or runs at the same time. A
 *                  Config call may still be running: make it return soon, the player waits for it
 *                  before it unloads the library.
 */
#ifndef RAVLUNE_WINAMP_DSP_H
#define RAVLUNE_WINAMP_DSP_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct winampDSPModule {
    char* description;   /* shown in the player's Plugins menu */
    void* hwndParent;    /* set to null by the player */
    void* hDllInstance;  /* set by the player to the library's handle */
    void (*Config)(struct winampDSPModule* this_mod);
    int (*Init)(struct winampDSPModule* this_mod);
    int (*ModifySamples)(struct winampDSPModule* this_mod, short int* samples, int frames, int bps, int nch,
                         int srate);
    void (*Quit)(struct winampDSPModule* this_mod);
} winampDSPModule;

typedef struct {
    int version;         /* not read by the player */
    char* description;   /* a name for the library; the menu shows the module's description */
    winampDSPModule* (*getModule)(int which);
} winampDSPHeader;

/* The one export a plug-in library must have:
 *   RAVLUNE_DSP_EXPORT winampDSPHeader* winampDSPGetHeader2(void) { return &header; } */
typedef winampDSPHeader* (*winampDSPGetHeaderType)(void);
#define RAVLUNE_DSP_EXPORT_NAME "winampDSPGetHeader2"
#define RAVLUNE_DSP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
}
#endif

#endif /* RAVLUNE_WINAMP_DSP_H */
