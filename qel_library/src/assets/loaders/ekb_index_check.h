#ifndef QEL_ASSETS_LOADERS_EKB_INDEX_CHECK_H
#define QEL_ASSETS_LOADERS_EKB_INDEX_CHECK_H

namespace QEL {

// The largest of count little-endian indices of width 1 or 2 bytes, at
// memory speed (SSE2 or NEON lanes).
unsigned largestIndex(const unsigned char* data, unsigned count, unsigned width);

} // namespace QEL

#endif
