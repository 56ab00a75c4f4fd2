#include "player/audio/AudioAdapter.h"
#include "player/audio/FfmpegStreamSource.h"
#include "player/audio/SdlAudioOutput.h"

namespace Player {

std::unique_ptr<AdapterInterface> createAudioAdapter(MetaManager& meta, const fennet::EConfig* settings) {
    return std::make_unique<AudioAdapter>(std::make_unique<SdlAudioOutput>(),
                                          [] { return std::make_unique<FfmpegStreamSource>(); }, meta, settings);
}

} // namespace Player
