#pragma once
// Error codes of the audio engine. The numbers are the classic audio-library codes that stored
// texts and the play result classes are defined by; the stream source and the outputs map their
// own failures onto them.

#include <cstdint>

#include "fennet/EString.h"

namespace Player::EngineError {

enum Code : int32_t {
    None = 0,
    Memory = 1,        // out of memory
    FileOpen = 2,      // unreachable host, refused connection, HTTP error status, TLS refusal
    Driver = 3,        // no free or valid driver
    Format = 6,        // unsupported sample format
    AlreadyInit = 14,
    IllegalDevice = 23,
    NoInternet = 32,
    Timeout = 40,      // connect or read time-out
    FileFormat = 41,   // the stream cannot be decoded
    Unknown = -1,
};

// The text shown for a code ("No error" for codes without one). Pure, any thread.
fennet::EString text(int32_t code);

// The play result (Player::PlayResult) a failed open with this code gives. Pure, any thread.
int32_t playResult(int32_t code);

} // namespace Player::EngineError
