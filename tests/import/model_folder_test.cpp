// A model has only files of its own folder read: an image, buffer or
// material library whose path leaves the folder (absolute, climbing with
// "..", or through a symbolic link) is looked up by its file name inside,
// and otherwise not read; --allow-outside-paths reads it where it points.
// The files outside hold content that no output may show.
#include <unistd.h>

#include <cstdlib>

#include "generated_files.h"
#include "import_fixture.h"
#include "program_run.h"
#include "qel/host/image_encoders.h"

namespace {

// Replaces every {ROOT} (6 characters) with the resolved root, so that case paths and expected
// messages can name the temporary folder.
std::string replaced(std::string text, const std::string& root) {
    for (size_t at; (at = text.find("{ROOT}")) != std::string::npos;)
        text.replace(at, 6, root);
    return text;
}

// Searches the bytes of each file that filesIn lists, so a copy of the outside image, or the
// secret scale's bytes, anywhere in an output is found.
bool anyFileHolds(const std::string& folder, const std::string& bytes) {
    for (const std::string& name : filesIn(folder))
        if (readFile(folder + "/" + name).find(bytes) != std::string::npos)
            return true;
    return false;
}

// The bytes putFloat writes for f, ready to be searched for in output files.
std::string floatBytes(float f) {
    std::string s;
    Generated::putFloat(s, f);
    return s;
}

// A scale no other geometry has, so that its bytes show a read.
const float SECRET_SCALE = 7.12345f;

// Builds a root with an outside folder of secret files and a model folder beside it. The model
// folder holds a local buffer, a textures subfolder and two links into outside. Each test writes
// its model file into the model folder.
class OutsideFiles : public testing::Test {
protected:
    void SetUp() override {
        // The temporary path with its links resolved, so root matches the absolute paths the
        // program prints in its messages.
        char* resolved = realpath(dir.path().c_str(), nullptr);
        root = resolved;
        std::free(resolved);
        PngImage picture;
        picture.width = picture.height = 4;
        picture.colorType = 2; // RGB
        // 48 bytes fill 4 x 4 pixels of 3 bytes each, with the bytes varying from pixel to pixel.
        for (unsigned i = 0; i < 48; i++)
            picture.rows.push_back((uint8_t)(i * 29 + 3));
        secretImage = makePng(picture);
        dir.write("outside/secret.png", secretImage);
        // The secret buffer is scaled by SECRET_SCALE, whose bytes showsSecret looks for; the
        // local buffer uses a scale of 1.
        dir.write("outside/secret.bin", Generated::triangleBuffer(SECRET_SCALE));
        dir.write("outside/secret.mtl", "newmtl SECRET_MATERIAL\nKd 1 0 0\n");
        dir.write("model/local.bin", Generated::triangleBuffer(1));
        // An empty file whose only role is to make the textures subfolder exist, for the case that
        // climbs out of it.
        dir.write("model/textures/readme.txt", "");
        // Each link's name lies inside the model folder, so only its resolved target shows that it
        // leaves the folder.
        EXPECT_EQ(symlink((root + "/outside/secret.png").c_str(), (root + "/model/link.png").c_str()), 0);
        EXPECT_EQ(symlink((root + "/outside/secret.bin").c_str(), (root + "/model/link.bin").c_str()), 0);
    }

    // Whether any output holds the outside files' content.
    bool showsSecret(const std::string& folder) const {
        // Looks for either the whole outside image or the outside buffer's scale in any output
        // file.
        return anyFileHolds(folder, secretImage) || anyFileHolds(folder, floatBytes(SECRET_SCALE));
    }

    TempDir dir;
    std::string root;
    std::string secretImage;
};

struct OutsideCase {
    const char* name;
    const char* buffer;
    const char* image;
    // 0 converts with a warning and 1 refuses; a refusal's message must be a single line.
    int status;           // without --allow-outside-paths
    const char* problem;  // in the refusal, or in a warning when it converts
    bool readWhereAllowed; // --allow-outside-paths reads the outside file
};

// gtest uses this overload to print the parameter, so a failing case is shown by its name instead
// of the struct's bytes.
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class OutsidePaths : public OutsideFiles, public testing::WithParamInterface<OutsideCase> {};

} // namespace

TEST_P(OutsidePaths, AreNotReadAndAreNamed) {
    const OutsideCase& c = GetParam();
    std::string model = dir.write("model/model.gltf", Generated::triangleGltf(replaced(c.buffer, root),
                                                                              replaced(c.image, root)));
    std::string problem = replaced(c.problem, root);
    // Every case runs twice, with and without --embed in front of the other arguments, so both
    // output modes are checked.
    for (const char* embed : {"", "--embed"}) {
        SCOPED_TRACE(embed);
        TempDir out;
        std::vector<std::string> args = {model, out.path() + "/model.EKB"};
        if (embed[0])
            args.insert(args.begin(), embed);
        ProgramResult r = runProgram(QEL_IMPORT, args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(problem), std::string::npos) << r.err;
        // A refusal is one line: its only newline is the last character.
        if (c.status == 1)
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        else
            EXPECT_NE(r.err.find("qel-import: warning: " + model + ": dropped"), std::string::npos) << r.err;
        EXPECT_FALSE(showsSecret(out.path()));

        // The same file where outside paths are allowed: what it reads shows.
        TempDir allowed;
        // Reuses args, which already hold --embed where set, but writes to a fresh folder and puts
        // --allow-outside-paths first.
        args.back() = allowed.path() + "/model.EKB";
        args.insert(args.begin(), "--allow-outside-paths");
        r = runProgram(QEL_IMPORT, args);
        EXPECT_EQ(showsSecret(allowed.path()), c.readWhereAllowed) << r.err;
    }
}

// Outside images convert with a warning (status 0), while outside buffers are refused (status 1).
// In the buffer cases the image none.png names a file that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Generated, OutsidePaths,
    testing::Values(
        OutsideCase{"ImageAbsolute", "local.bin", "{ROOT}/outside/secret.png", 0,
                    "lies outside the model's folder ({ROOT}/outside/secret.png)", true},
        OutsideCase{"ImageClimbing", "local.bin", "../outside/secret.png", 0,
                    "lies outside the model's folder ({ROOT}/outside/secret.png)", true},
        OutsideCase{"ImageClimbingFromASubfolder", "local.bin", "textures/../../outside/secret.png", 0,
                    "lies outside the model's folder ({ROOT}/outside/secret.png)", true},
        OutsideCase{"ImageFileUri", "local.bin", "file://{ROOT}/outside/secret.png", 0,
                    "lies outside the model's folder ({ROOT}/outside/secret.png)", true},
        OutsideCase{"ImageThroughALink", "local.bin", "link.png", 0,
                    "lies outside the model's folder ({ROOT}/outside/secret.png)", true},
        OutsideCase{"BufferClimbing", "../outside/secret.bin", "none.png", 1,
                    "files outside its folder, not read (--allow-outside-paths reads them): {ROOT}/outside/secret.bin",
                    true},
        OutsideCase{"BufferThroughALink", "link.bin", "none.png", 1,
                    "files outside its folder, not read (--allow-outside-paths reads them): {ROOT}/outside/secret.bin",
                    true},
        // assimp puts the model's folder before an absolute buffer path
        // itself, so it reads nothing outside either way.
        OutsideCase{"BufferAbsolute", "{ROOT}/outside/secret.bin", "none.png", 1, "could not open referenced file",
                    false}),
    [](const testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

// The climbing buffer path and the absolute image path both fall back to files of the same name in
// the model folder. The conversion is therefore silent, the output's secret.png equals the inside
// copy, and no outside bytes appear.
TEST_F(OutsideFiles, AFileOfTheSameNameInTheModelsFolderIsReadInstead) {
    // Modelling tools write absolute paths of the machine they ran on.
    PngImage picture;
    picture.width = picture.height = 2;
    picture.colorType = 2;
    picture.rows.assign(12, 200);
    std::string inside = makePng(picture);
    dir.write("model/secret.png", inside);
    dir.write("model/secret.bin", Generated::triangleBuffer(1));
    std::string model =
        dir.write("model/model.gltf", Generated::triangleGltf("../outside/secret.bin", root + "/outside/secret.png"));
    TempDir out;
    ProgramResult r = runProgram(QEL_IMPORT, {model, out.path() + "/model.EKB"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(out.path() + "/secret.png"), inside);
    EXPECT_FALSE(showsSecret(out.path()));
}

// --strict turns the warning of the ImageClimbing case into a refusal that prints the full message
// and writes no output files.
TEST_F(OutsideFiles, StrictRefusesAnImageOutsideAsMissing) {
    std::string model = dir.write("model/model.gltf", Generated::triangleGltf("local.bin", "../outside/secret.png"));
    TempDir out;
    ProgramResult r = runProgram(QEL_IMPORT, {"--strict", model, out.path() + "/model.EKB"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "qel-import: " + model + ": image '../outside/secret.png' of material 'material0' lies outside "
                     "the model's folder (" + root + "/outside/secret.png) and no file of its name is in the folder: "
                     "not read (--allow-outside-paths reads it)\n");
    EXPECT_TRUE(filesIn(out.path()).empty());
}

// Checked through convertFile directly: the outside library's material name must not appear, and
// the dropped line names the resolved path. With allowOutsidePaths, the same model yields
// SECRET_MATERIAL.
TEST_F(OutsideFiles, AMaterialLibraryOutsideIsNotReadEither) {
    std::string model = dir.write("model/model.obj", Generated::triangleObj("../outside/secret.mtl"));
    QelImport::Conversion c = QelImport::convertFile(model, QelImport::Options());
    for (const QEL::EKBMaterial& m : c.scene.materials)
        EXPECT_EQ(m.name.find("SECRET"), std::string::npos) << m.name;
    EXPECT_TRUE(mentions(c.report.droppedLines(), "the model names files outside its folder, not read "
                                                  "(--allow-outside-paths reads them): " + root + "/outside/secret.mtl"));

    QelImport::Options allowed;
    allowed.allowOutsidePaths = true;
    c = QelImport::convertFile(model, allowed);
    bool found = false;
    for (const QEL::EKBMaterial& m : c.scene.materials)
        found = found || m.name == "SECRET_MATERIAL";
    EXPECT_TRUE(found);
}
