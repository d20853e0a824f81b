#ifndef QEL_ASSETS_LOADERS_EKB_READER_H
#define QEL_ASSETS_LOADERS_EKB_READER_H

#include <cstring>
#include <memory>

#include "qel/exceptions/exception.h"
#include "qel/system/input_stream.h"
#include "qel/templates/string.h"

namespace QEL {

// Fields of an EKB file, each taken whole or refused. The reader keeps a
// window of the file in memory, so that the many small fields cost no
// stream call each; a large payload goes from the stream straight into its
// destination. The stream runs ahead of the reader's position by what the
// window holds; handOver() puts it back at the position before someone
// else reads from it (an embedded image), and seek() after that.
class EKBReader {
public:
    // Reads from the stream's current position to its end.
    explicit EKBReader(InputStream* stream);

    unsigned remaining() const { return pos < end ? end - pos : 0; }
    unsigned position() const { return pos; }
    InputStream* handOver();
    void seek(unsigned position);

    void bytes(void* destination, unsigned n, const char* field) {
        if (n == 0)
            return;
        if (n > remaining())
            fail(field);
        unsigned char* out = static_cast<unsigned char*>(destination);
        const unsigned part = n < buffered() ? n : buffered();
        std::memcpy(out, here(), part);
        pos += part;
        if (part == n)
            return;
        out += part;
        n -= part;
        // The window is used up: the stream stands at pos. Bulk data goes
        // from the stream straight into its destination.
        if (n >= DIRECT_READ) {
            if (stream->read(out, 1, n) != n)
                fail(field);
            pos += n;
            windowStart = pos;
            windowFill = 0;
            return;
        }
        fill(n, field);
        std::memcpy(out, here(), n);
        pos += n;
    }
    unsigned u32(const char* field) {
        if (buffered() < 4) {
            if (4 > remaining())
                fail(field);
            fill(4, field);
        }
        const unsigned char* b = here();
        pos += 4;
        return (unsigned)b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
    }
    float f32(const char* field) {
        unsigned v = u32(field);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    String str(const char* field) {
        unsigned length = u32(field);
        if (length > remaining())
            throw Exception(String("EKB string longer than the rest of the file: ") + field);
        if (length == 0)
            return String();
        // The text ends at its first zero byte, if any.
        if (length <= WINDOW) {
            if (buffered() < length)
                fill(length, field);
            const char* text = reinterpret_cast<const char*>(here());
            pos += length;
            return String(text, (unsigned)strnlen(text, length));
        }
        std::unique_ptr<char[]> text(new char[length]);
        bytes(text.get(), length, field);
        return String(text.get(), (unsigned)strnlen(text.get(), length));
    }
    // Passes over n bytes; those past the window are never read.
    void skip(unsigned n, const char* field) {
        if (n > remaining())
            fail(field);
        if (n <= buffered())
            pos += n;
        else
            seek(pos + n);
    }
    // A count whose records take at least minBytes each.
    unsigned count(const char* field, unsigned minBytes) {
        unsigned n = u32(field);
        if ((unsigned long long)n * minBytes > remaining())
            throw Exception(String("EKB ") + field + " larger than the rest of the file allows");
        return n;
    }

private:
    static const unsigned WINDOW = 256 * 1024;
    // A fill reads this much ahead (or what it needs): enough for the
    // records of many nodes in one read, little of the bulk data that may
    // follow, which would otherwise be copied twice.
    static const unsigned READ_AHEAD = 16 * 1024;
    // Data this long past the window is read straight into its destination.
    static const unsigned DIRECT_READ = 4 * 1024;

    unsigned buffered() const { return windowFill - (pos - windowStart); }
    const unsigned char* here() const { return window.get() + (pos - windowStart); }
    [[noreturn]] static void fail(const char* field);
    // Moves what is left of the window to its front and reads on, need bytes
    // or READ_AHEAD, whichever is more, within the window's size and the end
    // of the file; at least need bytes must come.
    void fill(unsigned need, const char* field);

    InputStream* stream;
    unsigned pos;
    unsigned end;
    std::unique_ptr<unsigned char[]> window;
    unsigned windowStart; // file position of window[0]
    unsigned windowFill;  // bytes of the window read from the stream
};

} // namespace QEL

#endif
