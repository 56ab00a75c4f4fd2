/* A library in the plug-in folder that is no plug-in: it lacks the header export. */
#include "player/dsp/winamp_dsp.h"

RAVLUNE_DSP_EXPORT int notAPlugin(void) { return 0; }
