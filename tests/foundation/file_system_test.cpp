/*
 * Checks three kinds of file system against real files that each test writes into a TempDir.
 * LIBCFileSystem resolves names against its root directory and reports failures with the full
 * path. SubsetFileSystem tries a name glued to its prefix before the name inside the prefix
 * directory. FileSystemUnion asks its members in the order they were added. File systems and
 * streams sit in Managed holders, and data is read back through the InputStream and OutputStream
 * interfaces. Thrown exceptions are compared by their message text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "qel/exceptions/io_exception.h"
#include "qel/system/file_system.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

using namespace QEL;
using QELImpl::LIBCFileSystem;

namespace {

// Sizes the string from the bytes left between position and length and reads them in one call with
// element size 1; the count read is not checked, so a short read would leave trailing zero bytes.
std::string readAll(InputStream* s) {
    std::string out(s->getLength() - s->getPosition(), '\0');
    s->read(&out[0], 1, (unsigned)out.size());
    return out;
}

// Changes into a directory for one test and back afterwards.
struct Cwd {
    // Fixed buffer: if the current path is longer, getcwd returns nullptr and the EXPECT reports
    // it.
    char old[4096];
    explicit Cwd(const std::string& dir) {
        EXPECT_NE(getcwd(old, sizeof old), nullptr);
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    // Restoring the directory in the destructor means later tests see the original working
    // directory even when an ASSERT ends this test early.
    ~Cwd() { EXPECT_EQ(chdir(old), 0); }
};

} // namespace

TEST(LIBCFileSystem, RootRuleAndStreams) {
    TempDir tmp;
    tmp.write("a.txt", "top");
    // 100 'x' bytes with "abc" at offsets 10 to 12, so after reading the first 10 bytes the next 3
    // are "abc".
    tmp.write("data/a.txt", std::string(100, 'x').replace(10, 3, "abc"));
    Cwd cwd(tmp.path());

    // An empty root resolves "a.txt" against the current directory, which Cwd has set to the
    // temporary one.
    Managed<FileSystem> plain(new LIBCFileSystem(""));
    Managed<InputStream> top(plain->createInputStream("a.txt"));
    EXPECT_EQ(readAll(top), "top");

    Managed<FileSystem> data(new LIBCFileSystem("data"));
    Managed<InputStream> s(data->createInputStream("a.txt"));
    char buf[10];
    ASSERT_EQ(s->read(buf, 1, 10), 10u);
    EXPECT_EQ(s->getLength(), 100u);
    EXPECT_EQ(s->getPosition(), 10u);
    char next[3];
    ASSERT_EQ(s->read(next, 1, 3), 3u);
    EXPECT_EQ(std::string(next, 3), "abc");
    // Whole elements only at the end.
    s->setPosition(95);
    // From position 95 only 5 bytes remain: with element size 2 and count 5, two whole elements (4
    // bytes) fit, and the odd last byte is not counted.
    EXPECT_EQ(s->read(buf, 2, 5), 2u);
    EXPECT_EQ(s->getClassName(), String("InputStream (LIBCInputStream)"));
    EXPECT_EQ(data->getClassName(), String("FileSystem (LIBCFileSystem)"));

    {
        // The block ends the stream's life before the file is read back from disk.
        Managed<OutputStream> out(data->createOutputStream("new.bin"));
        out->write("hello", 1, 5);
        out->flush();
    }
    EXPECT_EQ(readFile(tmp.path() + "/data/new.bin"), "hello");
}

TEST(LIBCFileSystem, FailureTexts) {
    TempDir tmp;
    Managed<FileSystem> fs(new LIBCFileSystem(tmp.path().c_str()));
    try {
        fs->createInputStream("missing.png");
        FAIL();
    } catch (const FileNotFoundException& e) {
        // The path in the message is the root and the name joined by a slash.
        EXPECT_EQ(messageOf(e), "I/O-Exception occured: File not found: " + tmp.path() + "/missing.png");
    }
    try {
        fs->createOutputStream("no/such/dir/x");
        FAIL();
    } catch (const IOException& e) {
        EXPECT_EQ(messageOf(e), "I/O-Exception occured: unable to write file: " + tmp.path() + "/no/such/dir/x");
    }
}

// "mapsx.png" holds the prefix form and "maps/x.png" the directory form of x.png; y.png exists
// only in the directory form, so the read of x.png shows the prefix form wins. Output goes to the
// prefix form, as "mapsw.txt" shows.
TEST(SubsetFileSystem, PrefixBeforeDirectory) {
    TempDir tmp;
    tmp.write("mapsx.png", "prefix");
    tmp.write("maps/x.png", "dir");
    tmp.write("maps/y.png", "only-dir");
    Managed<FileSystem> root(new LIBCFileSystem(tmp.path().c_str()));
    Managed<FileSystem> maps(root->createSubsetFileSystem("maps"));
    EXPECT_EQ(maps->getClassName(), String("SubsetFileSystem"));
    Managed<InputStream> x(maps->createInputStream("x.png"));
    EXPECT_EQ(readAll(x), "prefix");
    Managed<InputStream> y(maps->createInputStream("y.png"));
    EXPECT_EQ(readAll(y), "only-dir");
    EXPECT_THROW(maps->createInputStream("z.png"), FileNotFoundException);
    { Managed<OutputStream> o(maps->createOutputStream("w.txt")); o->write("w", 1, 1); }
    EXPECT_EQ(readFile(tmp.path() + "/mapsw.txt"), "w");
}

// The first added member holding a name wins. Adding the same one again is ignored, so one removal
// takes it out entirely and a.txt then comes from the second. The union's own errors carry no
// I/O-Exception prefix.
TEST(FileSystemUnion, OrderAndFailures) {
    TempDir tmp;
    tmp.write("first/a.txt", "1");
    tmp.write("second/a.txt", "2");
    tmp.write("second/b.txt", "b2");
    Managed<FileSystem> first(new LIBCFileSystem((tmp.path() + "/first").c_str()));
    Managed<FileSystem> second(new LIBCFileSystem((tmp.path() + "/second").c_str()));
    Managed<FileSystemUnion> u(new FileSystemUnion);
    u->addFileSystem(first);
    u->addFileSystem(second);
    u->addFileSystem(first); // kept once
    Managed<InputStream> a(u->createInputStream("a.txt"));
    EXPECT_EQ(readAll(a), "1");
    Managed<InputStream> b(u->createInputStream("b.txt"));
    EXPECT_EQ(readAll(b), "b2");
    try {
        u->createInputStream("c.txt");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "File not found: c.txt");
    }
    u->removeFileSystem(first);
    Managed<InputStream> a2(u->createInputStream("a.txt"));
    EXPECT_EQ(readAll(a2), "2");

    Managed<FileSystemUnion> empty(new FileSystemUnion);
    try {
        empty->createOutputStream("o.txt");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Unable to create output stream: o.txt");
    }
}
