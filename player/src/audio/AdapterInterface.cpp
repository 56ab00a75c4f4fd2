#include "player/AdapterInterface.h"

namespace Player {

void AdapterInterface::addParser(StreamParser* parser) { parsers_.add(parser); }
void AdapterInterface::removeParser(StreamParser* parser) { parsers_.remove(parser); }
void AdapterInterface::clearParsers() { parsers_.clear(); }
void AdapterInterface::addDSP(StreamDSP* dsp) { dsps_.add(dsp); }
void AdapterInterface::removeDSP(StreamDSP* dsp) { dsps_.remove(dsp); }
void AdapterInterface::clearDSPs() { dsps_.clear(); }

std::vector<StreamParser*> AdapterInterface::parsers() const { return parsers_.snapshot(); }
std::vector<StreamDSP*> AdapterInterface::dsps() const { return dsps_.snapshot(); }

} // namespace Player
