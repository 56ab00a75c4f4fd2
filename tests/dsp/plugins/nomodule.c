/* A library whose header yields no module 0. */
#include "player/dsp/winamp_dsp.h"

static winampDSPModule* getModule(int which) {
    (void)which;
    return 0;
}

static winampDSPHeader header = {0x20, "no modules", getModule};

RAVLUNE_DSP_EXPORT winampDSPHeader* winampDSPGetHeader2(void) { return &header; }
