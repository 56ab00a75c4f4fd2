/* A LADSPA effect with every kind of control port the host and its dialog handle: a toggle, a
 * logarithmic gain, an integer, a bound given as a share of the sample rate, and an output control.
 * One audio input and one output: out = in * gain, or in when bypassed. */
#include <ladspa.h>
#include <stdlib.h>

enum { BYPASS, GAIN, STEPS, CUTOFF, IN, OUT, PEAK, PORTS };

typedef struct {
    LADSPA_Data* port[PORTS];
} Fixture;

static LADSPA_Handle instantiate(const LADSPA_Descriptor* d, unsigned long rate) {
    (void)d;
    (void)rate;
    return calloc(1, sizeof(Fixture));
}

static void connectPort(LADSPA_Handle h, unsigned long port, LADSPA_Data* where) {
    if (port < PORTS) ((Fixture*)h)->port[port] = where;
}

static void run(LADSPA_Handle h, unsigned long frames) {
    Fixture* f = (Fixture*)h;
    const LADSPA_Data gain = *f->port[BYPASS] > 0.5f ? 1.0f : *f->port[GAIN];
    LADSPA_Data peak = 0;
    for (unsigned long i = 0; i < frames; ++i) {
        f->port[OUT][i] = f->port[IN][i] * gain;
        if (f->port[OUT][i] > peak) peak = f->port[OUT][i];
    }
    *f->port[PEAK] = peak;
}

static void cleanup(LADSPA_Handle h) { free(h); }

static const LADSPA_PortDescriptor kinds[PORTS] = {
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL,
    LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL, LADSPA_PORT_INPUT | LADSPA_PORT_CONTROL,
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,   LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_CONTROL};
static const char* const names[PORTS] = {"Bypass", "Gain", "Steps", "Cutoff", "Input", "Output", "Peak"};
static const LADSPA_PortRangeHint hints[PORTS] = {
    {LADSPA_HINT_TOGGLED | LADSPA_HINT_DEFAULT_0, 0, 0},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_LOGARITHMIC | LADSPA_HINT_DEFAULT_1, 0.01f, 10},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_INTEGER | LADSPA_HINT_DEFAULT_MIDDLE, 1, 9},
    {LADSPA_HINT_BOUNDED_BELOW | LADSPA_HINT_BOUNDED_ABOVE | LADSPA_HINT_SAMPLE_RATE | LADSPA_HINT_LOGARITHMIC |
         LADSPA_HINT_DEFAULT_MIDDLE, 0.001f, 0.1f},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0}};

static const LADSPA_Descriptor descriptor = {
    .UniqueID = 9990,
    .Label = "ravlune_fixture",
    .Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE,
    .Name = "Ravlune test effect",
    .Maker = "Ravlune Radio tests",
    .Copyright = "None",
    .PortCount = PORTS,
    .PortDescriptors = kinds,
    .PortNames = names,
    .PortRangeHints = hints,
    .instantiate = instantiate,
    .connect_port = connectPort,
    .run = run,
    .cleanup = cleanup,
};

__attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
    return index == 0 ? &descriptor : NULL;
}
