// No silent loss: assimp's validation runs before its other steps, so a
// file that would have them read out of bounds is refused with one line;
// and what came out is compared with the faces a PLY file states, so a
// model that lost faces is never converted without a word.
#include "generated_files.h"
#include "import_fixture.h"
#include "program_run.h"
#include "source_counts.h"

namespace {

const char* const PLY_XYZ = "property float x\nproperty float y\nproperty float z\n";

// A binary PLY of a band of 2 x columns vertices and one triangle strip
// through all of them; assimp 5.2 reads its first triangle only.
std::string stripPly(unsigned columns) {
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(2 * columns) + "\n" +
                    PLY_XYZ + "element tristrips 1\nproperty list int int vertex_indices\nend_header\n";
    for (unsigned i = 0; i < columns; i++)
        for (float row : {0.0f, 1.0f})
            for (float v : {(float)i, row, 0.0f})
                Generated::putFloat(s, v);
    Generated::put32(s, 2 * columns);
    for (unsigned i = 0; i < 2 * columns; i++)
        Generated::put32(s, i);
    return s;
}

std::string asciiPly(const std::string& elements, const std::string& body) {
    return "ply\nformat ascii 1.0\ncomment made by a test\n" + elements + "end_header\n" + body;
}

struct CountCase {
    const char* name;
    std::string file; // a sample's path under MODELS, or the bytes of a generated .ply
    bool known;
    unsigned long long vertices, primitives;
    bool points;
};

} // namespace

TEST(LostFaces, APlyThatAssimpReadsInPartIsAWarningAndRefusedWhenStrict) {
    TempDir source, out;
    std::string model = source.write("strip.ply", stripPly(1000));
    const std::string problem = "1 of the 1998 faces the file holds came out of assimp (PLY: 2000 vertices, 0 faces, "
                                "1 triangle strips of 1998 triangles)";
    ProgramResult r = runProgram(QEL_IMPORT, {model, out.path() + "/strip.EKB"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "qel-import: warning: " + model + ": dropped faces: " + problem + "\n");

    TempDir strictOut;
    r = runProgram(QEL_IMPORT, {"--strict", model, strictOut.path() + "/strip.EKB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qel-import: " + model + ": " + problem + "\n");
    EXPECT_TRUE(filesIn(strictOut.path()).empty());
}

TEST(LostFaces, SourceCountsOfPlyFiles) {
    std::string binaryBigEndian = "ply\nformat binary_big_endian 1.0\nelement vertex 3\n" + std::string(PLY_XYZ) +
                                  "element face 1\nproperty list uchar int vertex_indices\n"
                                  "element tristrips 1\nproperty list uchar int vertex_indices\nend_header\n";
    binaryBigEndian += std::string(36, '\0');
    binaryBigEndian += "\x03";
    for (int i : {0, 1, 2})
        Generated::put32be(binaryBigEndian, (uint32_t)i);
    binaryBigEndian += "\x05";
    for (int i : {0, 1, 2, -1, 2})
        Generated::put32be(binaryBigEndian, (uint32_t)i);
    const std::string strips = "element tristrips 2\nproperty list int int vertex_indices\n";
    const CountCase cases[] = {
        {"cube", "PLY/cube.ply", true, 8, 6, false},
        {"cube_binary", "PLY/cube_binary.ply", true, 8, 12, false},
        {"Wuson", "PLY/Wuson.ply", true, 11184, 3732, false},
        {"points", "PLY/points.ply", true, 4, 4, true},
        {"not a PLY file", "OBJ/box.obj", false, 0, 0, false},
        // Strips separated by -1: 3 triangles, then 1 and 1; a face before.
        {"ascii strips", asciiPly("element vertex 6\n" + std::string(PLY_XYZ) +
                                      "element face 1\nproperty list uchar int vertex_indices\n" + strips,
                                  "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"
                                  "3 0 1 2\n5 0 1 2 3 4\n7 0 1 2 -1 3 4 5\n"),
         true, 6, 6, false},
        {"binary big-endian strips after faces", binaryBigEndian, true, 3, 2, false},
        // What a hostile file claims is never trusted past its end.
        {"strips past the end", asciiPly("element vertex 1\n" + std::string(PLY_XYZ) +
                                             "element tristrips 4294967295\nproperty list int int vertex_indices\n",
                                         "0 0 0\n3 0 0 0\n"),
         false, 0, 0, false},
        {"vertices past the end",
         "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000000\n" + std::string(PLY_XYZ) +
             "element tristrips 1\nproperty list int int vertex_indices\nend_header\n" + std::string(40, '\0'),
         false, 0, 0, false},
        {"an element of nothing, many times",
         asciiPly("element nothing 1000000000000000000\n" + strips, "3 0 1 2\n3 0 1 2\n"), true, 0, 2, false},
        {"a negative list length", asciiPly(strips, "-3 0 1 2\n"), false, 0, 0, false},
        {"no end of header", "ply\nformat ascii 1.0\nelement vertex 3\n", false, 0, 0, false},
    };
    TempDir folder;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool sample = c.file.compare(0, 4, "PLY/") == 0 || c.file.compare(0, 4, "OBJ/") == 0;
        std::string path = sample ? MODELS + c.file : folder.write("case.ply", c.file);
        QelImport::SourceCounts counts = QelImport::sourceCounts(path);
        EXPECT_EQ(counts.known, c.known);
        if (!c.known)
            continue;
        EXPECT_EQ(counts.vertices, c.vertices);
        EXPECT_EQ(counts.primitives, c.primitives);
        EXPECT_EQ(counts.points, c.points);
        if (sample) {
            // The sample files lose nothing, and nothing is said.
            QelImport::Conversion conversion = QelImport::convertFile(path, QelImport::Options());
            EXPECT_FALSE(mentions(conversion.report.droppedLines(), "faces:"));
            EXPECT_TRUE(mentions(conversion.report.heldLines(), "PLY: " + std::to_string(c.vertices) + " vertices"));
        }
    }
}

TEST(LostFaces, ShortfallIsBelowNinetyPercentOfWhatTheFileHolds) {
    QelImport::SourceCounts faces;
    faces.known = true;
    faces.vertices = 50;
    faces.primitives = 100;
    faces.description = "PLY: 50 vertices, 100 faces";
    QelImport::SourceCounts points = faces;
    points.primitives = 50;
    points.points = true;
    QelImport::SourceCounts unknown;
    const struct {
        const QelImport::SourceCounts* source;
        unsigned long long written;
        const char* expected;
    } cases[] = {
        {&faces, 100, ""},
        {&faces, 90, ""},
        {&faces, 200, ""}, // quads written as two triangles each
        {&faces, 89, "89 of the 100 faces the file holds came out of assimp (PLY: 50 vertices, 100 faces)"},
        {&faces, 0, "0 of the 100 faces the file holds came out of assimp (PLY: 50 vertices, 100 faces)"},
        {&points, 44, "44 of the 50 points the file holds came out of assimp (PLY: 50 vertices, 100 faces)"},
        {&points, 45, ""},
        {&unknown, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QelImport::primitiveShortfall(*c.source, c.written), c.expected) << c.written;
}

TEST(Validation, RefusesAFaceIndexPastTheVerticesBeforeAssimpsOtherStepsReadIt) {
    // Without validation assimp's own steps read past the vertices (the
    // program died of a corrupted heap).
    TempDir source, out;
    std::string model = source.write("bad.ply", asciiPly("element vertex 3\n" + std::string(PLY_XYZ) +
                                                             "element face 1\nproperty list uchar int vertex_indices\n",
                                                         "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"));
    ProgramResult r = runProgram(QEL_IMPORT, {model, out.path() + "/bad.EKB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qel-import: " + model +
                         ": assimp cannot read it: its validation refuses the scene (aiMesh::mFaces[0]::mIndices[2] is out of "
                         "range)\n");
    EXPECT_TRUE(filesIn(out.path()).empty());
}

TEST(Validation, WhatTheConverterTakesOnItsOwnStillConverts) {
    // Validation refuses a mesh without faces (a point cloud), lights
    // without a node and an empty child entry; the converter draws the
    // points and reports the rest.
    for (const char* model : {"PLY/points.ply", "OBJ/point_cloud.obj", "OpenGEX/camera.ogex", "RAW/WithColor.raw"}) {
        SCOPED_TRACE(model);
        TempDir out;
        ProgramResult r = runProgram(QEL_IMPORT, {MODELS + model, out.path() + "/model.EKB"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}
