#include "recorder/LookBack.h"

namespace LookBack {

void trim(fennet::EBuffer& buffer, uint32_t limit) {
    if (limit == 0 || buffer.size() <= limit) return;
    buffer.removeFront(buffer.size() - keptAfterTrim(limit));
}

void trimAtBoundary(fennet::EBuffer& buffer, uint32_t limit, size_t lastUnit, BoundaryFinder find) {
    if (limit == 0 || buffer.size() <= limit) return;
    const size_t size = buffer.size();
    size_t cut = find(buffer.data(), size, size - keptAfterTrim(limit));
    if (cut >= size) cut = (lastUnit < size && size - lastUnit <= limit) ? lastUnit : size;
    buffer.removeFront(cut);
}

} // namespace LookBack
