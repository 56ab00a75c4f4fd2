#pragma once
// libmp3lame bound at run time through its own programming interface, so that a missing library
// disables only MP3 encoding. lame.h supplies the declarations; nothing links against the library.

#include <lame/lame.h>

#include "fennet/EString.h"

#define RAVLUNE_LAME_ENTRY_POINTS(X)                                                                 \
    X(lame_init) X(lame_close) X(lame_init_params) X(lame_set_in_samplerate)                        \
    X(lame_set_out_samplerate) X(lame_set_num_channels) X(lame_set_mode) X(lame_set_brate)          \
    X(lame_set_VBR) X(lame_set_quality) X(lame_set_disable_reservoir) X(lame_set_original)          \
    X(lame_set_copyright) X(lame_set_error_protection) X(lame_set_extension) X(lame_set_emphasis)   \
    X(lame_set_strict_ISO) X(lame_set_bWriteVbrTag) X(lame_set_write_id3tag_automatic)             \
    X(lame_get_framesize) X(lame_get_encoder_delay) X(lame_encode_buffer)                           \
    X(lame_encode_buffer_interleaved) X(lame_encode_flush)

class LameLibrary {
public:
    // name without a slash is looked for in the program folder first, then by the system loader.
    explicit LameLibrary(const fennet::EString& name);
    ~LameLibrary();
    LameLibrary(const LameLibrary&) = delete;
    LameLibrary& operator=(const LameLibrary&) = delete;

    // True when the library loaded and every entry point was found.
    bool isReady() const { return ready_; }

#define RAVLUNE_LAME_MEMBER(fn) decltype(&::fn) fn = nullptr;
    RAVLUNE_LAME_ENTRY_POINTS(RAVLUNE_LAME_MEMBER)
#undef RAVLUNE_LAME_MEMBER

private:
    void* handle_ = nullptr;
    bool ready_ = false;
};
