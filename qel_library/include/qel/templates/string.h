#ifndef QEL_TEMPLATES_STRING_H
#define QEL_TEMPLATES_STRING_H

namespace QEL {

template <class T> class Array;

// Immutable byte string. Copies share one reference-counted buffer; every
// operation that yields other text builds a new buffer, so a buffer never
// changes once filled and sharing is invisible to users.
class String {
public:
    String();
    // Throws Exception for a null pointer.
    String(const char* text);
    // Copies length bytes, stopping early at a NUL byte (the rest is zero).
    String(const char* text, unsigned length);
    explicit String(int value);
    explicit String(float value);
    String(const String& other);
    ~String();

    // Shares the other's buffer; returns a copy of the result.
    String operator=(const String& other);

    unsigned getLength() const;
    char getChar(unsigned index) const;
    // Valid while this string or another handle sharing its buffer lives.
    const char* getCharString() const;
    // First position p >= start where sub follows, or -1.
    int find(unsigned start, String sub) const;

    bool operator==(String other) const;
    bool operator!=(String other) const;

    String operator+(String other) const;
    String substring(int start, int length) const;
    String toUpper() const;
    String toLower() const;

    String operator+=(String other);
    // Removes every occurrence of c.
    void strip(char c);
    // Appends the k + 1 pieces between k separators to output.
    void split(char separator, Array<String>& output) const;

private:
    class SharedString;
    explicit String(SharedString* adopted);

    SharedString* shared;
};

String operator+(const char* left, const String& right);

} // namespace QEL

#endif
