#pragma once
// Single key presses from standard input. On a terminal, echo and line buffering are switched off
// for the object's lifetime and restored on every way out: destruction, exit(), and SIGINT, SIGTERM
// or SIGHUP (which also end the key loop like q, so the program still shuts down in order; a second
// signal ends the process at once). Elsewhere (a pipe, a file) bytes are read one by one.
//
// One object at a time, used by the main thread.

#include "ConsoleUI2.h"

class TerminalKeys : public KeySource {
public:
    TerminalKeys();
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // -1 at the end of the input or once a quit signal has arrived.
    int readKey() override;
};
