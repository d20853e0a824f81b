#ifndef QEL_IMPORT_SOURCE_COUNTS_H
#define QEL_IMPORT_SOURCE_COUNTS_H

#include <string>

// What a model file states it holds, read from the file itself, to compare
// with what came out of assimp: an importer that loses faces says nothing
// (assimp 5.2's PLY importer reads one triangle of a triangle strip).
namespace QelImport {

struct SourceCounts {
    bool known = false; // the file's format states its counts and they were read
    unsigned long long vertices = 0;
    // Faces as the file lists them (a polygon is one), plus the triangles
    // of its triangle strips; for a file of vertices alone, its vertices,
    // which become points.
    unsigned long long primitives = 0;
    bool points = false;     // a file of vertices alone
    std::string description; // for --info: "PLY: 8 vertices, 6 faces"
};

// PLY files (ASCII and binary): the vertex and face counts of the header;
// a "tristrips" element is read through to count its triangles (strips
// are separated by negative indices). Unknown for other files, a header
// that is not PLY's, or a body that ends before its strips do.
SourceCounts sourceCounts(const std::string& path);

// Empty when written is at least 90% of what the file holds, else the
// problem in words.
// The extension of the path's file name in lower case; "" without one.
std::string lowerExtension(const std::string& path);

std::string primitiveShortfall(const SourceCounts& source, unsigned long long written);

} // namespace QelImport

#endif
