/*
 * Implements the reader's stream-facing steps: seeking, which empties the window, the end-of-file
 * error, and refilling the window.
 */
#include "assets/loaders/ekb_reader.h"

namespace QEL {

EKBReader::EKBReader(InputStream* s)
    : stream(s), pos(s->getPosition()), end(s->getLength()), window(new unsigned char[WINDOW]), windowStart(pos),
      windowFill(0) {}

InputStream* EKBReader::handOver() {
    // The stream runs ahead of pos by the window's unread bytes, so seeking back lets the next
    // reader start at pos.
    seek(pos);
    return stream;
}

void EKBReader::seek(unsigned p) {
    stream->setPosition(p);
    pos = p;
    windowStart = p;
    windowFill = 0;
}

void EKBReader::fail(const char* field) { throw Exception(String("Unexpected end of EKB file reading ") + field); }

void EKBReader::fill(unsigned need, const char* field) {
    const unsigned kept = buffered();
    // Unread bytes move to the window's front, so they keep their place before the new read.
    std::memmove(window.get(), here(), kept);
    windowStart = pos;
    windowFill = kept;
    const unsigned left = end - (windowStart + windowFill);
    // A need of 4 still reads 16 KiB, capped by free window space and by the file's end.
    unsigned want = need > READ_AHEAD ? need : READ_AHEAD;
    if (want > WINDOW - kept)
        want = WINDOW - kept;
    if (want > left)
        want = left;
    windowFill += stream->read(window.get() + kept, 1, want);
    if (windowFill < need)
        fail(field);
}

} // namespace QEL
