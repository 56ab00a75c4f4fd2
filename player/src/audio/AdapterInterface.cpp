#include "player/AdapterInterface.h"

#include <algorithm>

namespace Player {

void AdapterInterface::addParser(StreamParser* parser) {
    std::lock_guard guard(listLock_);
    parsers_.push_back(parser);
}

void AdapterInterface::removeParser(StreamParser* parser) {
    std::lock_guard guard(listLock_);
    std::erase(parsers_, parser);
}

void AdapterInterface::clearParsers() {
    std::lock_guard guard(listLock_);
    parsers_.clear();
}

void AdapterInterface::addDSP(StreamDSP* dsp) {
    std::lock_guard guard(listLock_);
    dsps_.push_back(dsp);
}

void AdapterInterface::removeDSP(StreamDSP* dsp) {
    std::lock_guard guard(listLock_);
    std::erase(dsps_, dsp);
}

void AdapterInterface::clearDSPs() {
    std::lock_guard guard(listLock_);
    dsps_.clear();
}

std::vector<StreamParser*> AdapterInterface::parsers() const {
    std::lock_guard guard(listLock_);
    return parsers_;
}

std::vector<StreamDSP*> AdapterInterface::dsps() const {
    std::lock_guard guard(listLock_);
    return dsps_;
}

} // namespace Player
