/*
 * Presents a slice of another stream, from its position at construction up to the absolute
 * position max, as a stream of its own. Positions are shifted by that start, and reads or seeks
 * beyond max throw.
 */
#include "qel/assets/loaders/embedded_data_input_stream.h"

#include "qel/exceptions/exception.h"

namespace QEL {

EmbeddedDataInputStream::EmbeddedDataInputStream(InputStream* stream, unsigned max)
    : startPos(stream->getPosition()), maxPos(max), str(stream) {}

String EmbeddedDataInputStream::getClassName() const { return "EmbeddedDataInputStream"; }

unsigned EmbeddedDataInputStream::read(void* buffer, unsigned size, unsigned count) {
    // Widened to 64 bits so that a large size times count cannot wrap past the check.
    if ((unsigned long long)str->getPosition() + (unsigned long long)size * count > maxPos)
        throw Exception("Trying to read outside of stream");
    return str->read(buffer, size, count);
}

unsigned EmbeddedDataInputStream::getLength() { return maxPos - startPos; }

unsigned EmbeddedDataInputStream::getPosition() { return str->getPosition() - startPos; }

void EmbeddedDataInputStream::setPosition(unsigned position) {
    if (position > getLength())
        throw Exception("Trying to set position outside of stream");
    str->setPosition(startPos + position);
}

} // namespace QEL
