/*
 * Tests String through what callers can observe: its text, its length, and whether two strings
 * share a buffer. Covered here are construction from numbers, from text and from pointers with a
 * length, rejection of null pointers, copies that share a buffer until one is written, `find`,
 * builders that leave the receiver unchanged, `strip` and `split`.
 */
#include <gtest/gtest.h>

#include "qel/exceptions/exception.h"
#include "qel/templates/array.h"
#include "qel/templates/string.h"

using namespace QEL;

// Copies `getLength()` bytes instead of stopping at the first NUL, so the comparisons see embedded
// zero bytes and the full stored length.
static std::string str(const String& s) { return std::string(s.getCharString(), s.getLength()); }

TEST(String, ConstructionFromNumbersAndText) {
    EXPECT_EQ(str(String(42)), "42");
    EXPECT_EQ(String(42).getLength(), 2u);
    EXPECT_EQ(str(String(-7)), "-7");
    // Floats come out with six decimals: 0.25f gives "0.250000".
    EXPECT_EQ(str(String(0.25f)), "0.250000");
    EXPECT_EQ(str(String(1.5f)), "1.500000");
    EXPECT_EQ(String().getLength(), 0u);
    // Even an empty string has a terminating zero that can be read.
    EXPECT_EQ(String("").getCharString()[0], 0);
}

TEST(String, NullPointerThrows) {
    try {
        String s((const char*)nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(str(e.getMessage()), "Tried to initialize a String with a NULL pointer");
    }
    EXPECT_THROW(String((const char*)nullptr, 3), Exception);
}

TEST(String, LengthConstructorStopsAtNulAndKeepsLength) {
    const char src[] = {'a', 'b', 0, 'd', 'e'};
    // The length stays 5 although byte 2 is NUL, but copying stops there: index 3 reads 0 although
    // `src[3]` is 'd', and so does index 5, one past the end.
    String s(src, 5);
    EXPECT_EQ(s.getLength(), 5u);
    EXPECT_EQ(s.getChar(0), 'a');
    EXPECT_EQ(s.getChar(2), 0);
    EXPECT_EQ(s.getChar(3), 0);
    EXPECT_EQ(s.getChar(5), 0);
}

TEST(String, SharingIsInvisible) {
    String a("abc");
    String b = a;
    EXPECT_EQ(a.getCharString(), b.getCharString()); // one buffer
    b = a;
    // `b` shared `a`'s buffer, so the append must give `a` its own buffer first; otherwise `b`
    // would read "abcdef".
    a += String("def");
    EXPECT_EQ(str(b), "abc");
    EXPECT_EQ(str(a), "abcdef");
    String c("xyz");
    c = c; // self-assignment keeps the text
    EXPECT_EQ(str(c), "xyz");
    String d("abc");
    // Equal text built separately gets its own buffer; `==` and `!=` compare content, not buffers.
    EXPECT_NE(d.getCharString(), b.getCharString());
    EXPECT_TRUE(d == b);
    EXPECT_FALSE(d != b);
    EXPECT_FALSE(String("ab") == String("abc"));
}

TEST(String, Find) {
    String abc("abc");
    EXPECT_EQ(abc.find(0, ""), 0);
    // `find(start, pattern)` returns an index or -1; starting at the length (3) misses even an
    // empty pattern.
    EXPECT_EQ(abc.find(3, ""), -1);
    String abcbc("abcbc");
    EXPECT_EQ(abcbc.find(1, "bc"), 1);
    // Starting at 2 skips the match at 1 and finds the one at 3; from 4 only "c" remains.
    EXPECT_EQ(abcbc.find(2, "bc"), 3);
    EXPECT_EQ(abcbc.find(4, "bc"), -1);
    EXPECT_EQ(abcbc.find(0, "abcbcx"), -1);
}

TEST(String, BuildingOperationsLeaveReceiver) {
    String s("Hello");
    EXPECT_EQ(str(s + " world"), "Hello world");
    EXPECT_EQ(str("<" + s), "<Hello");
    EXPECT_EQ(str(s.substring(1, 3)), "ell");
    EXPECT_EQ(str(s.toUpper()), "HELLO");
    EXPECT_EQ(str(s.toLower()), "hello");
    EXPECT_EQ(str(s), "Hello");
    EXPECT_EQ(String().toUpper().getLength(), 0u);
}

TEST(String, StripRemovesEveryOccurrence) {
    String s("banana");
    String keep = s;
    s.strip('a');
    EXPECT_EQ(str(s), "bnn");
    EXPECT_EQ(str(keep), "banana");
    String t("xyz");
    const char* before = t.getCharString();
    t.strip('q');
    EXPECT_EQ(str(t), "xyz");
    // `strip` builds a new buffer even when nothing is removed.
    EXPECT_NE(t.getCharString(), before); // a new buffer
}

TEST(String, SplitAppendsKPlusOnePieces) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;;b", {"a", "", "b"}},
        {"a;b;", {"a", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {";", {"", ""}},
    };
    for (const Case& c : cases) {
        Array<String> out;
        out.add("keep");
        // `split` appends to `out` without clearing it; k separators give k + 1 pieces, empty ones
        // included, and empty text gives one empty piece.
        String(c.text).split(';', out);
        ASSERT_EQ(out.getSize(), c.pieces.size() + 1) << c.text;
        EXPECT_EQ(str(out[0]), "keep");
        for (size_t i = 0; i < c.pieces.size(); i++)
            EXPECT_EQ(str(out[(unsigned)i + 1]), c.pieces[i]) << c.text;
    }
}
