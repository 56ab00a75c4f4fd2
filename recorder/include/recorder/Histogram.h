#pragma once
#include <cstdint>

// The index from 1 to count-1 with the largest value, the lower one on a tie; 0 when all are 0.
// Index 0 is never counted by the callers, so it stands for "none".
inline int32_t mostFrequentIndex(const int32_t* counts, int count) {
    int32_t best = 0;
    for (int i = 1; i < count; ++i)
        if (counts[i] > counts[best]) best = i;
    return best;
}
