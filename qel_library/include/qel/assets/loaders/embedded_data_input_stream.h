#ifndef QEL_ASSETS_LOADERS_EMBEDDED_DATA_INPUT_STREAM_H
#define QEL_ASSETS_LOADERS_EMBEDDED_DATA_INPUT_STREAM_H

#include "qel/system/input_stream.h"

namespace QEL {

// A window onto a borrowed parent stream, from the parent's position at
// construction up to maxPos (exclusive); it must not outlive the parent.
// Reads go through the parent's own position and advance it. A read that
// would pass the window's end throws "Trying to read outside of stream" and
// reads nothing; reading exactly up to the end is allowed.
class EmbeddedDataInputStream : public InputStream {
public:
    EmbeddedDataInputStream(InputStream* stream, unsigned maxPos);
    String getClassName() const override;
    unsigned read(void* buffer, unsigned size, unsigned count) override;
    unsigned getLength() override;
    unsigned getPosition() override;
    // Throws "Trying to set position outside of stream" past the end.
    void setPosition(unsigned position) override;

private:
    unsigned startPos;
    unsigned maxPos;
    InputStream* str;
};

} // namespace QEL

#endif
