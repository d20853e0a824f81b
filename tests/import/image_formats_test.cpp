// Images as modelling tools leave them: TGA, BMP, GIF, PSD and HDR files
// become PNG files with the same pixels; images whose sides are not powers
// of two are resized to the nearest ones; assimp's placeholder names name
// no image; absurd sizes are refused with a message, never allocated.
#include <cmath>

#include "generated_files.h"
#include "image_pixels.h"
#include "import_fixture.h"
#include "qel/assets/bitmap2d_asset.h"
#include "qel/host/image_encoders.h"

using namespace QEL;

namespace {

// A 2 x 2 image, rows top first: red, green / blue, white. The four distinct colours fill
// gifFile's four palette entries exactly.
const Generated::Rgb FOUR_COLOURS = {2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};

// A model of one triangle whose material's diffuse map is the file `name`
// holding `bytes`, in a folder of its own.
std::string modelWithImage(const TempDir& folder, const std::string& name, const std::string& bytes) {
    folder.write(name, bytes);
    folder.write("model.mtl", Generated::mtlWithMap(name));
    // write returns the written file's path, and the OBJ's path is what importFile takes.
    return folder.write("model.obj", Generated::triangleObj("model.mtl"));
}

PngImage decoded(const std::string& file) {
    PngImage picture;
    std::string error;
    // An EXPECT, not an ASSERT: a file that fails to decode returns a default picture, and the
    // caller's checks fail rather than the test stopping.
    EXPECT_TRUE(decodePng(readFile(file), picture, error)) << file << ": " << error;
    return picture;
}

struct FormatCase {
    const char* extension;
    const char* format;
    // Builds the image file's bytes from the pixels.
    std::string (*write)(const Generated::Rgb&);
};

// Lets gtest print a case by its format name.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format; }

class ImageFormats : public ImportFixture, public testing::WithParamInterface<FormatCase> {};
class Images : public ImportFixture {};

} // namespace

TEST_P(ImageFormats, BecomePngFilesWithTheSamePixels) {
    TempDir source;
    std::string name = std::string("texture.") + GetParam().extension;
    SceneAsset* scene = importFile(modelWithImage(source, name, GetParam().write(FOUR_COLOURS)));
    EXPECT_TRUE(mentions(report.changedLines(),
                         "image '" + name + "' of material 'material': " + GetParam().format + " written as a PNG"));
    // Each of these formats converts without losing anything.
    EXPECT_TRUE(report.droppedLines().empty());
    // Whatever the source extension, the output is texture.png.
    PngImage picture = decoded(dir.path() + "/texture.png");
    EXPECT_EQ(picture.width, 2u);
    EXPECT_EQ(picture.height, 2u);
    // Twelve bytes, compared with the source: the PNG is plain RGB and its pixels are exact.
    EXPECT_EQ(picture.rows, FOUR_COLOURS.pixels);
    EXPECT_EQ(scene->getAssetCount(ASSET_BITMAP2D), 1u);
}

INSTANTIATE_TEST_SUITE_P(Generated, ImageFormats,
                         testing::Values(FormatCase{"tga", "TGA", Generated::tgaFile},
                                         FormatCase{"bmp", "BMP", Generated::bmpFile},
                                         FormatCase{"gif", "GIF", Generated::gifFile},
                                         FormatCase{"psd", "PSD", Generated::psdFile}),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.format); });

TEST_F(Images, HdrIsMappedToEightBitsAtExposureOneAndGammaTwoPointTwo) {
    // Values each pixel's shared exponent holds exactly.
    const std::vector<float> values = {0, 0.5f, 1, 4, 0.25f, 0.125f, 2, 2, 2, 0.5f, 0.5f, 0.5f};
    TempDir source;
    importFile(modelWithImage(source, "sky.hdr", Generated::hdrFile(2, 2, values)));
    EXPECT_TRUE(mentions(report.changedLines(), "HDR written as a PNG"));
    PngImage picture = decoded(dir.path() + "/sky.png");
    ASSERT_EQ(picture.rows.size(), values.size());
    for (size_t i = 0; i < values.size(); i++)
        EXPECT_EQ(picture.rows[i], std::min(255, (int)(std::pow(values[i], 1 / 2.2) * 255 + 0.5))) << i;
}

TEST_F(Images, UnusableImagesDropTheirMapWithTheReason) {
    // huge and wide are bare 18-byte TGA headers with no pixel data. Byte 2 = 2 marks uncompressed
    // true colour, bytes 12 to 15 hold width and height low byte first, and byte 16 the bits a
    // pixel. The DDS is its magic followed by a zeroed 124-byte header.
    std::string huge(18, '\0'), wide(18, '\0'), dds = "DDS " + std::string(124, '\0');
    huge[2] = wide[2] = 2;
    huge[12] = huge[14] = (char)0x80; // 16000 x 16000 (0x3e80)
    huge[13] = huge[15] = 0x3e;
    wide[12] = 0x20, wide[13] = 0x4e, wide[14] = 4; // 20000 x 4
    huge[16] = wide[16] = 24;
    std::string badDepth = Generated::bmpFile(FOUR_COLOURS);
    // Offset 28 of the BMP is the bits-a-pixel field; 7 is no depth the format has.
    badDepth[28] = 7; // bits a pixel
    const std::pair<std::pair<const char*, std::string>, const char*> cases[] = {
        {{"huge.tga", huge}, "(TGA): its 16000 x 16000 pixels are more than the converter decodes"},
        {{"wide.tga", wide}, "(TGA): its 20000 x 4 pixels are more than the converter decodes"},
        {{"odd.bmp", badDepth}, "(BMP): stb_image cannot"},
        {{"texture.dds", dds}, "is DDS: only PNG, JPEG, TGA, BMP, GIF, PSD and HDR images are kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.first);
        // Each case gets its own source folder and output name, so no case reads another's files.
        TempDir source;
        SceneAsset* scene = importFile(modelWithImage(source, c.first.first, c.first.second), QelImport::Options(),
                                       std::string(c.first.first) + ".EKB");
        EXPECT_TRUE(mentions(report.droppedLines(),
                             "image '" + std::string(c.first.first) + "' of material 'material' " + c.second))
            << (report.droppedLines().empty() ? "" : report.droppedLines()[0]);
        EXPECT_EQ(scene->getAssetCount(ASSET_BITMAP2D), 0u);
    }
}

TEST_F(Images, PlaceholderNamesAreNoImage) {
    // An MD2 without a skin: assimp names "$texture_dummy.bmp".
    QelImport::Options strict;
    strict.strict = true;
    import("MD2/faerie.md2", strict, "faerie.EKB");
    EXPECT_TRUE(report.droppedLines().empty());

    TempDir source;
    // A name that begins with '$' is taken as a placeholder: even an empty file drops nothing.
    importFile(modelWithImage(source, "$dummy.png", ""), strict, "dummy.EKB");
    EXPECT_TRUE(report.droppedLines().empty());
    // A reference to an image inside the model that the model lacks.
    importFile(modelWithImage(source, "*3", ""), strict, "reference.EKB");
    EXPECT_TRUE(mentions(report.droppedLines(), "image 3 inside the model, of material 'material': the model holds no "
                                                "such image"));
}

TEST_F(Images, TrailingBlanksOfANameAreTrimmedWhenTheExactNameIsNotThere) {
    TempDir source;
    PngImage picture;
    picture.width = picture.height = 2;
    picture.colorType = 2;
    // The two PNGs differ only in their pixel value, 40 or 90, so the bytes show which file was
    // read.
    picture.rows.assign(12, 40);
    std::string trimmed = makePng(picture);
    picture.rows.assign(12, 90);
    std::string exact = makePng(picture);
    source.write("model.bin", Generated::triangleBuffer(1));
    source.write("tex.png", trimmed);
    source.write("both.png", trimmed);
    source.write("both.png ", exact);
    // "tex.png  " does not exist, so its trimmed name is read. "both.png " does exist, so it is
    // read as named rather than trimmed.
    for (const auto& c : {std::make_pair("tex.png  ", trimmed), std::make_pair("both.png ", exact)}) {
        SCOPED_TRACE(c.first);
        // model.gltf is rewritten for each case.
        std::string model = source.write("model.gltf", Generated::triangleGltf("model.bin", c.first));
        QelImport::Conversion conversion = QelImport::convertFile(model, QelImport::Options());
        ASSERT_EQ(conversion.externalImages.size(), 1u);
        EXPECT_EQ(conversion.externalImages[0].bytes, c.second);
    }
}

TEST(NearestPowerOfTwo, IsTheCloserOneAndTheLargerOnATie) {
    // Ties go up: 3 (between 2 and 4) gives 4, 6 gives 8, and 384 (between 256 and 512) gives 512,
    // while 383 gives 256. 0 gives 1.
    const unsigned cases[][2] = {{0, 1},    {1, 1},     {2, 2},      {3, 4},     {5, 4},
                                 {6, 8},    {7, 8},     {211, 256},  {384, 512}, {383, 256},
                                 {1000, 1024}, {16383, 16384}, {16384, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(QelImport::nearestPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST_F(Images, SidesThatAreNotPowersOfTwoAreResizedUnlessKept) {
    // 3 x 5, one colour, half transparent.
    PngImage picture;
    picture.width = 3;
    picture.height = 5;
    picture.colorType = 6; // RGBA
    for (int i = 0; i < 15; i++)
        picture.rows.insert(picture.rows.end(), {10, 200, 30, 128});
    std::string png = makePng(picture);
    TempDir source;
    std::string model = modelWithImage(source, "odd.png", png);
    SceneAsset* scene = importFile(model, QelImport::Options(), "resized.EKB");
    EXPECT_TRUE(mentions(report.changedLines(), "image 'odd.png' of material 'material': resized from 3 x 5 to 4 x 4"));
    PngImage resized = decoded(dir.path() + "/odd.png");
    ASSERT_EQ(resized.width, 4u);
    ASSERT_EQ(resized.height, 4u);
    ASSERT_EQ(resized.rows.size(), 64u);
    for (size_t i = 0; i < resized.rows.size(); i++)
        EXPECT_NEAR(resized.rows[i], picture.rows[i % 4], 1) << i;
    auto* bitmap = static_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, 0u));
    EXPECT_EQ(bitmap->getWidth(), 4u);
    EXPECT_EQ(bitmap->getHeight(), 4u);

    QelImport::Options keep;
    keep.keepNpot = true;
    // With keepNpot the image is not resized: its bytes are the source PNG's. This conversion is
    // not written, so dir still holds the resized odd.png.
    QelImport::Conversion c = QelImport::convertFile(model, keep);
    ASSERT_EQ(c.externalImages.size(), 1u);
    EXPECT_EQ(c.externalImages[0].bytes, png);

    // A JPEG stays a JPEG.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 15; i++)
        rgb.insert(rgb.end(), {10, 200, 30});
    TempDir jpegSource;
    scene = importFile(modelWithImage(jpegSource, "odd.jpg", makeJpeg(3, 5, 3, rgb)), QelImport::Options(), "jpeg.EKB");
    // The output still starts with the JPEG signature, yet the bitmap loaded from it is 4 x 4.
    EXPECT_EQ(readFile(dir.path() + "/odd.jpg").compare(0, 3, "\xff\xd8\xff"), 0);
    bitmap = static_cast<Bitmap2DAsset*>(scene->getAsset(ASSET_BITMAP2D, 0u));
    EXPECT_EQ(bitmap->getWidth(), 4u);
    EXPECT_EQ(bitmap->getHeight(), 4u);
}
