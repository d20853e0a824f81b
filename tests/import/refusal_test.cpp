// Bad input ends the conversion with one line that names the file and the
// problem, exit status 1 and nothing written: the broken sample files
// through the real program, and scenes that no importer hands over today
// through the converter's code.
#include <assimp/scene.h>

#include <cmath>
#include <limits>

#include "import_fixture.h"
#include "import_error.h"
#include "program_run.h"
#include "qel/assets/loaders/ekb_loader.h"

using namespace QEL;

namespace {

// One sample that must be refused: the model's path below MODELS, and a piece of text that the
// single error line has to contain.
struct BrokenFile {
    const char* model;
    const char* problem; // part of the one line
};

class BrokenFiles : public testing::TestWithParam<BrokenFile> {};

} // namespace

// For each sample, the program gets the model and an output path inside a fresh directory, and
// must exit with status 1, print nothing on stdout, print one error line and leave the directory
// empty.
TEST_P(BrokenFiles, FailWithOneLineNamingTheFileAndNoOutput) {
    TempDir out;
    std::string model = MODELS + GetParam().model;
    ProgramResult r = runProgram(QEL_IMPORT, {model, out.path() + "/x.EKB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The tail of the message comes from the actual output. It starts after the 12 characters of
    // "qel-import: ", then the model path, then ": ". For a 40-character path that is offset 54.
    // So this checks only that the line starts with the program name and the model path.
    EXPECT_EQ(r.err, "qel-import: " + model + ": " + r.err.substr(13 + model.size() + 1));
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(GetParam().problem), std::string::npos) << r.err;
    EXPECT_TRUE(filesIn(out.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Samples, BrokenFiles,
    testing::Values(BrokenFile{"glTF2/IndexOutOfRange/IndexOutOfRange.gltf", "indices out of range"},
                    BrokenFile{"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "assimp cannot read it"},
                    BrokenFile{"glTF2/MissingBin/BoxTextured.gltf", "could not open referenced file \"BoxTextured0.bin\""},
                    BrokenFile{"glTF2/RecursiveNodes/RecursiveNodes.gltf", "recursive reference"},
                    BrokenFile{"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb",
                               "mesh 'Mesh': vertex 0 has a non-finite position (-inf, -0.5, 0.5)"},
                    BrokenFile{"invalid/OutOfMemory.off", "std::bad_alloc"},
                    BrokenFile{"invalid/empty.obj", "assimp cannot read it"},
                    BrokenFile{"invalid/malformed.obj", "Invalid face index"},
                    BrokenFile{"OpenGEX/light_issue1262.ogex", "it holds no geometry to draw"}),
    [](const testing::TestParamInfo<BrokenFile>& info) {
        // Gives each case a readable name by turning every character that is not a letter or digit
        // into '_'. For example, "invalid/empty.obj" becomes "invalid_empty_obj".
        std::string name = info.param.model;
        for (char& c : name)
            if (!isalnum((unsigned char)c))
                c = '_';
        return name;
    });

// The loop runs twice: once with no flag and once with --allow-missing-images. Both runs must
// succeed, warn about the missing image and write the output. After the loop, --strict turns the
// same missing image into a refusal with the same wording, minus "warning:" and "dropped".
TEST(ImportProgram, MissingImageDropsItsMapWithAWarningAndFailsWhenStrict) {
    const std::string model = MODELS + "Collada/regr01.dae";
    // --allow-missing-images, the default now, is still taken.
    for (std::vector<std::string> flags : {std::vector<std::string>{}, {"--allow-missing-images"}}) {
        TempDir out;
        // Flags come first on the command line, so the input and output paths are added after
        // them.
        flags.insert(flags.end(), {model, out.path() + "/regr.EKB"});
        ProgramResult r = runProgram(QEL_IMPORT, flags);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("qel-import: warning: " + model + ": dropped image 'default.png' of material 'Doer' not "
                             "found (looked for " + MODELS + "Collada/default.png)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(filesIn(out.path()), std::vector<std::string>{"regr.EKB"});
    }
    TempDir out;
    ProgramResult r = runProgram(QEL_IMPORT, {"--strict", model, out.path() + "/regr.EKB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qel-import: " + model + ": image 'default.png' of material 'Doer' not found (looked for " + MODELS +
                         "Collada/default.png)\n");
    EXPECT_TRUE(filesIn(out.path()).empty());
}

// A failing conversion must keep the file it would have replaced. "earlier" must still be there,
// and it must be the only file in the directory.
TEST(ImportProgram, FailureLeavesAnEarlierOutputAsItWas) {
    TempDir out;
    std::string target = out.write("x.EKB", "earlier");
    ProgramResult r = runProgram(QEL_IMPORT, {MODELS + "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(target), "earlier");
    EXPECT_EQ(filesIn(out.path()).size(), 1u);
}

// The cases are: no arguments, one path, an unknown flag, and three positional arguments. Each one
// must exit with 2, not the 1 used for bad input. Stderr must start with the 18 characters "usage:
// qel-import ".
TEST(ImportProgram, UsageErrorsExitWithTwo) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {}, {"in.obj"}, {"--unknown", "in.obj", "out.EKB"}, {"a", "b", "c"}}) {
        ProgramResult r = runProgram(QEL_IMPORT, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.compare(0, 18, "usage: qel-import "), 0) << r.err;
    }
}

// --info without an output path reports on stdout what the model holds, what the engine would
// keep, what would be dropped and what would be changed.
TEST(ImportProgram, InfoTellsWhatWasKeptDroppedAndChangedWithoutWriting) {
    TempDir out;
    ProgramResult r = runProgram(QEL_IMPORT, {"--info", MODELS + "Collada/duck.dae"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("holds:\n  1 meshes (2745 vertices, 4212 faces)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept:\n  1 geometries (2745 vertices, 4212 triangles, 0 lines, 0 points)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("dropped:\n  nothing\nchanged:\n  image './duckCM.tga' of material 'blinn3': TGA written as "
                         "a PNG\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(filesIn(out.path()).empty());

    // A drop is a warning as well.
    r = runProgram(QEL_IMPORT, {"--info", MODELS + "Collada/regr01.dae"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("dropped:\n  image 'default.png' of material 'Doer' not found"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("warning: " + MODELS + "Collada/regr01.dae: dropped image 'default.png'"), std::string::npos);
}

// Scenes built here, for what the sample files do not hold or assimp
// catches first.
namespace {

// Builds the smallest scene the converter accepts: one material, one mesh of three vertices with a
// single triangle 0,1,2, and a root node that draws mesh 0. The caller owns the scene; the tests
// hold it in a unique_ptr so that aiScene's destructor frees the arrays.
aiScene* triangleScene() {
    aiScene* s = new aiScene();
    s->mRootNode = new aiNode("root");
    s->mNumMaterials = 1;
    s->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    s->mNumMeshes = 1;
    s->mMeshes = new aiMesh*[1]{new aiMesh()};
    aiMesh* m = s->mMeshes[0];
    m->mNumVertices = 3;
    m->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m->mNumFaces = 1;
    m->mFaces = new aiFace[1];
    m->mFaces[0].mNumIndices = 3;
    m->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    s->mRootNode->mNumMeshes = 1;
    s->mRootNode->mMeshes = new unsigned[1]{0};
    return s;
}

// Returns the converter's ImportError text, or "<converted>" when the scene is accepted. Any other
// exception escapes and fails the test. The ".obj" path carries no up axis.
std::string refusal(const aiScene* scene) {
    try {
        QelImport::convertScene(scene, "/nowhere/made.obj", QelImport::Options());
    } catch (const QelImport::ImportError& e) {
        return e.what();
    }
    return "<converted>";
}

} // namespace

// Each block corrupts one field of a fresh triangle scene. The first block shows the unchanged
// scene converts, so every later message comes from its single change.
TEST(ConverterChecks, RefuseWhatTheEngineMustNeverSee) {
    {
        std::unique_ptr<aiScene> s(triangleScene());
        EXPECT_EQ(refusal(s.get()), "<converted>");
    }
    {
        std::unique_ptr<aiScene> s(triangleScene());
        // The mesh has 3 vertices, so only indices 0 to 2 are valid. The unnamed mesh is reported
        // as 'mesh0'.
        s->mMeshes[0]->mFaces[0].mIndices[2] = 3;
        EXPECT_EQ(refusal(s.get()), "mesh 'mesh0': face 0 uses vertex 3 of 3 (index out of range)");
    }
    {
        std::unique_ptr<aiScene> s(triangleScene());
        s->mMeshes[0]->mVertices[1].y = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(refusal(s.get()), "mesh 'mesh0': vertex 1 has a non-finite position (1, nan, 0)");
    }
    {
        std::unique_ptr<aiScene> s(triangleScene());
        s->mRootNode->mMeshes[0] = 7;
        EXPECT_EQ(refusal(s.get()), "node 'root' uses mesh 7 of 1");
    }
    {
        std::unique_ptr<aiScene> s(triangleScene());
        // b4 is the second row's translation entry in assimp's row-major matrix.
        s->mRootNode->mTransformation.b4 = std::numeric_limits<float>::infinity();
        EXPECT_EQ(refusal(s.get()), "node 'root' has a non-finite transform");
    }
    {
        std::unique_ptr<aiScene> s(triangleScene());
        // The material check names the mesh by its index, not by its name.
        s->mMeshes[0]->mMaterialIndex = 4;
        EXPECT_EQ(refusal(s.get()), "mesh 0 uses material 4 of 1");
    }
}

// Root, then child, then grandchild, and the grandchild points back to child, so walking the graph
// meets child twice.
TEST(ConverterChecks, RefuseRecursionInTheNodeGraph) {
    std::unique_ptr<aiScene> s(triangleScene());
    aiNode* child = new aiNode("child");
    aiNode* grandchild = new aiNode("grandchild");
    s->mRootNode->addChildren(1, &child);
    child->addChildren(1, &grandchild);
    // The grandchild lists the child again: a cycle.
    grandchild->mNumChildren = 1;
    grandchild->mChildren = new aiNode*[1]{child};
    EXPECT_EQ(refusal(s.get()), "recursion in the node graph: node 'child' is reached more than once");
    // Breaks the cycle before the unique_ptr deletes the scene. aiNode's destructor deletes its
    // children recursively and would otherwise reach child again.
    delete[] grandchild->mChildren;
    grandchild->mChildren = nullptr;
    grandchild->mNumChildren = 0;
}

// The chain runs from the root plus MAX_NODE_DEPTH - 1 added nodes, which is MAX_NODE_DEPTH nodes
// in a row. The converter must refuse it, naming the engine's limit.
TEST(ConverterChecks, RefuseAHierarchyDeeperThanTheEngineLoads) {
    std::unique_ptr<aiScene> s(triangleScene());
    aiNode* parent = s->mRootNode;
    for (unsigned depth = 1; depth < EKBLoader::MAX_NODE_DEPTH; depth++) {
        aiNode* n = new aiNode("n" + std::to_string(depth));
        parent->addChildren(1, &n);
        parent = n;
    }
    EXPECT_EQ(refusal(s.get()), "its node hierarchy is deeper than the 999 levels the engine loads");
}

// The second "twin" gets the suffix "#2". In the id, ';', '{', '}' and '?' each become '_', so
// "a;b{c}?" turns into "a_b_c__", while the name keeps the original text. nodes[0] is the root.
TEST(ConverterChecks, NodeIdsAreUniqueAndSafeInDescriptors) {
    std::unique_ptr<aiScene> s(triangleScene());
    aiNode* children[3] = {new aiNode("twin"), new aiNode("twin"), new aiNode("a;b{c}?")};
    s->mRootNode->addChildren(3, children);
    QelImport::Conversion c = QelImport::convertScene(s.get(), "/nowhere/made.obj", QelImport::Options());
    ASSERT_EQ(c.scene.nodes[0].children.size(), 3u);
    EXPECT_EQ(c.scene.nodes[0].children[0].id, "twin");
    EXPECT_EQ(c.scene.nodes[0].children[1].id, "twin#2");
    EXPECT_EQ(c.scene.nodes[0].children[2].id, "a_b_c__");
    EXPECT_EQ(c.scene.nodes[0].children[2].name, "a;b{c}?");
}

// The up axis goes into the file where the format has one: glTF by its
// definition, others through assimp's metadata; a downward axis has no code.
TEST(ConverterChecks, UpAxisFromTheFormatOrItsMetadata) {
    // NONE serves two purposes: as a metadata axis it means no metadata is attached, and as a code
    // it means no up-axis record is expected.
    const int NONE = -1;
    const struct {
        const char* path;
        int metadataAxis, metadataSign;
        int code;
    } cases[] = {
        {"/nowhere/made.gltf", NONE, 1, EKBFormat::UP_AXIS_Y},
        {"/nowhere/made.GLB", NONE, 1, EKBFormat::UP_AXIS_Y},
        {"/nowhere/made.obj", NONE, 1, NONE},
        {"/nowhere/made.fbx", 2, 1, EKBFormat::UP_AXIS_Z},
        {"/nowhere/made.fbx", 0, 1, EKBFormat::UP_AXIS_X},
        {"/nowhere/made.fbx", 1, 1, EKBFormat::UP_AXIS_Y},
        {"/nowhere/made.fbx", 2, -1, NONE},
        {"/nowhere/made.fbx", 5, 1, NONE},
    };
    // glTF gets Y from the extension alone, whatever its case. OBJ gets no record. FBX takes axis
    // 0, 1 or 2 with sign 1 as X, Y or Z. A sign of -1, or an axis of 5, yields no record.
    for (auto& c : cases) {
        std::unique_ptr<aiScene> s(triangleScene());
        if (c.metadataAxis != NONE) {
            s->mMetaData = aiMetadata::Alloc(2);
            s->mMetaData->Set(0, "UpAxis", (int32_t)c.metadataAxis);
            s->mMetaData->Set(1, "UpAxisSign", (int32_t)c.metadataSign);
        }
        QelImport::Conversion conversion = QelImport::convertScene(s.get(), c.path, QelImport::Options());
        std::vector<EKBExtensionRecord> expected;
        if (c.code != NONE)
            expected.push_back(EKBExtensionRecord::upAxis((unsigned)c.code));
        // First the number of extension records must match, zero or one. Then the payload must
        // equal the one built by EKBExtensionRecord::upAxis.
        ASSERT_EQ(conversion.scene.extensions.size(), expected.size()) << c.path << " " << c.metadataAxis;
        if (!expected.empty()) {
            EXPECT_EQ(conversion.scene.extensions[0].payload, expected[0].payload) << c.path << " " << c.metadataAxis;
        }
    }
}
