/*
 * Implements a reference-counted text type. Each String points at a SharedString record that holds
 * its bytes, length and count, and copies share that record instead of duplicating the bytes.
 * Every operation that produces new text (concatenation, substring, case change, conversion from
 * numbers) gets a fresh record from create(), fills it, and hands it to the adopting constructor
 * without a further addRef. After construction, only assignment (and += through it) and strip()
 * repoint a String, and each releases the old record only after the new one is in place. A record
 * is freed when its count falls to zero, except the static empty record, which is never counted.
 */
#include "qel/templates/string.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "qel/exceptions/exception.h"
#include "qel/templates/array.h"
#include "system/small_blocks.h"

namespace QEL {

// The record and its bytes share one allocation, from the engine's lists of
// small blocks for short texts. Every empty text shares
// one static buffer whose count is never touched, so an empty String costs
// no allocation and no thread ever writes to it.
class String::SharedString {
public:
    // Returns a record whose count is 1 and whose terminator is already written; the bytes before
    // it are left for the caller to fill. Length 0 returns the static empty record. Every fill
    // loop is bounded by the length, so nothing is ever written into the empty record.
    static SharedString* create(unsigned len) {
        if (len == 0)
            return &emptyBuffer;
        // One block holds the record followed by len bytes and the terminator; for example, len 5
        // asks for sizeof(SharedString) + 6 bytes.
        void* memory = QELImpl::SmallBlocks::allocateOrNull(sizeof(SharedString) + (size_t)len + 1);
        if (!memory)
            throw Exception("Out of memory when allocating string");
        // Placement construction inside the block: data points just past the record, into the same
        // allocation.
        SharedString* s = new (memory) SharedString(reinterpret_cast<char*>(memory) + sizeof(SharedString), len);
        s->data[len] = 0;
        return s;
    }

    // Precondition: n must not exceed the record's length. Anything longer is refused before any
    // byte is copied.
    void setData(const char* source, unsigned n) {
        if (n > length)
            throw Exception("String::SharedString::setData() with source bytes > destination length");
        strncpy(data, source, n);
    }
    // The empty record's count is never changed, so it can never reach zero and be handed back to
    // the block lists.
    void addRef() {
        if (this != &emptyBuffer)
            refCount++;
    }
    // Kept out of line: inlined, GCC 12 misreads the count test after a
    // deletion on another path as a use after free.
    __attribute__((noinline)) void release() {
        if (this != &emptyBuffer && --refCount <= 0) {
            // The size is read before the destructor ends the object's lifetime. It must equal the
            // size that create passed to allocateOrNull.
            const size_t size = sizeof(SharedString) + (size_t)length + 1;
            this->~SharedString();
            QELImpl::SmallBlocks::release(this, size);
        }
    }

    char* data;
    unsigned length;
    int refCount;

private:
    // Private, so records come only from create or from the single static empty record.
    constexpr SharedString(char* bytes, unsigned len) : data(bytes), length(len), refCount(1) {}
    static char emptyText[1];
    static SharedString emptyBuffer;
};

char String::SharedString::emptyText[1] = {0};
// The empty record points at a one-byte zero buffer with length 0. Its count starts at 1 and stays
// there.
String::SharedString String::SharedString::emptyBuffer(String::SharedString::emptyText, 0);

String::String() : shared(SharedString::create(0)) {}

// A null pointer throws before anything is allocated. The terminator already comes from create, so
// only len bytes are copied.
String::String(const char* text) : shared(nullptr) {
    if (!text)
        throw Exception("Tried to initialize a String with a NULL pointer");
    unsigned len = (unsigned)strlen(text);
    shared = SharedString::create(len);
    memcpy(shared->data, text, len);
}

String::String(const char* text, unsigned length) : shared(nullptr) {
    if (!text)
        throw Exception("Tried to initialize a String with a NULL pointer");
    shared = SharedString::create(length);
    // strncpy semantics: stop at a NUL in the source and zero-fill the rest.
    shared->setData(text, length);
}

String::String(int value) : shared(nullptr) {
    // 25 bytes hold any 32-bit int printed with %i, including the sign. snprintf bounds the write
    // in either case.
    char buf[25];
    snprintf(buf, sizeof buf, "%i", value);
    unsigned len = (unsigned)strlen(buf);
    shared = SharedString::create(len);
    memcpy(shared->data, buf, len);
}

String::String(float value) : shared(nullptr) {
    char buf[25];
    snprintf(buf, sizeof buf, "%f", (double)value);
    unsigned len = (unsigned)strlen(buf);
    shared = SharedString::create(len);
    memcpy(shared->data, buf, len);
}

String::String(const String& other) : shared(other.shared) { shared->addRef(); }

// Adopts a record that create already counted as 1. No addRef is done here, so each result built
// by the methods below ends with exactly one owner.
String::String(SharedString* adopted) : shared(adopted) {}

String::~String() { shared->release(); }

String String::operator=(const String& other) {
    // The addRef comes before the release, so s = s on a record with count 1 goes 1, 2, 1 instead
    // of freeing the record and then pointing at freed memory.
    other.shared->addRef();
    shared->release();
    shared = other.shared;
    return *this;
}

unsigned String::getLength() const { return shared->length; }

// Precondition: index < getLength(). There is no range check; an index equal to the length reads
// the terminator.
char String::getChar(unsigned index) const { return shared->data[index]; }

const char* String::getCharString() const { return shared->data; }

// Returns the first position at or after start where sub occurs. For example, "abcabc".find(1,
// "bc") matches at p = 1 and returns 1. A start at or past the end returns -1, even for an empty
// sub.
int String::find(unsigned start, String sub) const {
    unsigned len = shared->length;
    unsigned subLen = sub.shared->length;
    for (unsigned p = start; p < len; p++) {
        // Once fewer bytes remain than sub has, no later position can match; "abc".find(0, "abcd")
        // stops here at p = 0.
        if (len - p < subLen)
            return -1;
        if (memcmp(shared->data + p, sub.shared->data, subLen) == 0)
            return (int)p;
    }
    return -1;
}

bool String::operator==(String other) const {
    // Pointer identity covers copies of one String and any two empty Strings, since all of them
    // share the static record.
    if (shared == other.shared)
        return true;
    return shared->length == other.shared->length &&
           strncmp(shared->data, other.shared->data, shared->length) == 0;
}

bool String::operator!=(String other) const { return !(*this == other); }

String String::operator+(String other) const {
    unsigned a = shared->length, b = other.shared->length;
    // The sum is taken in 64 bits so it cannot wrap before the compare. The limit keeps the new
    // length representable as unsigned.
    if ((unsigned long long)a + b > 0xFFFFFFFEull)
        throw Exception("Out of memory when allocating string");
    SharedString* s = SharedString::create(a + b);
    memcpy(s->data, shared->data, a);
    memcpy(s->data + a, other.shared->data, b);
    return String(s);
}

// Preconditions: start >= 0, length >= 0, and start + length <= getLength(); none of them is
// checked. For example, "hello".substring(1, 3) copies "ell".
String String::substring(int start, int length) const {
    SharedString* s = SharedString::create((unsigned)length);
    memcpy(s->data, shared->data + start, (size_t)length);
    return String(s);
}

String String::toUpper() const {
    SharedString* s = SharedString::create(shared->length);
    for (unsigned i = 0; i < shared->length; i++)
        s->data[i] = (char)toupper((unsigned char)shared->data[i]);
    return String(s);
}

String String::toLower() const {
    SharedString* s = SharedString::create(shared->length);
    for (unsigned i = 0; i < shared->length; i++)
        s->data[i] = (char)tolower((unsigned char)shared->data[i]);
    return String(s);
}

String String::operator+=(String other) {
    *this = *this + other;
    return *this;
}

void String::strip(char c) {
    // Counts the matches first, so the new record is allocated at its exact size. For "a-b-c" with
    // '-', count is 2 and the result "abc" has length 3. A text made only of c becomes the empty
    // record.
    unsigned count = 0;
    for (unsigned i = 0; i < shared->length; i++)
        if (shared->data[i] == c)
            count++;
    SharedString* s;
    try {
        s = SharedString::create(shared->length - count);
    } catch (const Exception&) {
        throw Exception("Out of memory when allocating memory for a stripped string");
    }
    unsigned n = 0;
    for (unsigned i = 0; i < shared->length; i++)
        if (shared->data[i] != c)
            s->data[n++] = shared->data[i];
    shared->release();
    shared = s;
}

// Appends the pieces to whatever output already holds. There are always separator count + 1
// pieces: "a,,b" split on ',' adds "a", "", "b", and an empty String adds one empty piece.
void String::split(char separator, Array<String>& output) const {
    unsigned k = 0;
    for (unsigned i = 0; i < shared->length; i++)
        if (shared->data[i] == separator)
            k++;
    // Reserves room for every piece up front, so the adds below do not grow the array one by one.
    output.reserve(output.getSize() + k + 1);
    unsigned pieceStart = 0;
    for (unsigned i = 0; i < shared->length; i++) {
        if (shared->data[i] == separator) {
            output.add(substring((int)pieceStart, (int)(i - pieceStart)));
            pieceStart = i + 1;
        }
    }
    output.add(substring((int)pieceStart, (int)(shared->length - pieceStart)));
}

// left must be non-null; a null pointer throws in the String constructor.
String operator+(const char* left, const String& right) { return String(left) + right; }

} // namespace QEL
