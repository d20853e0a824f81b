/*
 * Finds the largest value in an array of 1- or 2-byte indices. Whole blocks of four vectors feed
 * four running maxima, which are then merged and compared lane by lane. The indices left after the
 * last whole block are read one at a time.
 */
#include "assets/loaders/ekb_index_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QEL {

namespace {

// Four vector registers of lanes take the running maxima, so that no lane
// waits on the one before it.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Halves8 __attribute__((vector_size(16)));

// With GCC vector types the comparison and the choice work lane by lane.
template <class V> V largerOf(V a, V b) { return a > b ? a : b; }

template <class V, class E> unsigned largestLane(V v) {
    E lanes[sizeof(V) / sizeof(E)];
    std::memcpy(lanes, &v, sizeof v);
    unsigned largest = 0;
    for (E e : lanes)
        largest = e > largest ? e : largest;
    return largest;
}

template <class V, class E> unsigned largestOf(const unsigned char* data, unsigned count) {
    // Bytes use 16 lanes and 64 indices a block; halves use 8 lanes and 32. With 70 byte indices
    // one block is read and 6 are left for the tail loop. The zeroed maxima make a count of 0 give
    // 0.
    const unsigned LANES = sizeof(V) / sizeof(E), STEP = 4 * LANES;
    V m[4] = {};
    unsigned i = 0;
    for (; i + STEP <= count; i += STEP)
        for (unsigned k = 0; k < 4; k++) {
            V v;
            std::memcpy(&v, data + (size_t)(i + k * LANES) * sizeof(E), sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            // On a big-endian host each 16-bit lane is byte-swapped, so it holds the same
            // little-endian value the tail loop computes.
            if constexpr (sizeof(E) == 2)
                v = (V)((v >> 8) | (v << 8));
#endif
            m[k] = largerOf(m[k], v);
        }
    unsigned largest = largestLane<V, E>(largerOf(largerOf(m[0], m[1]), largerOf(m[2], m[3])));
    for (; i < count; i++) {
        const unsigned char* e = data + (size_t)i * sizeof(E);
        const unsigned v = sizeof(E) == 1 ? e[0] : (unsigned)e[0] | (unsigned)e[1] << 8;
        largest = v > largest ? v : largest;
    }
    return largest;
}

} // namespace

// Any width other than 1 is read as 2 bytes.
unsigned largestIndex(const unsigned char* data, unsigned count, unsigned width) {
    return width == 1 ? largestOf<Bytes16, uint8_t>(data, count) : largestOf<Halves8, uint16_t>(data, count);
}

} // namespace QEL
