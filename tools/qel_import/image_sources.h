#ifndef QEL_IMPORT_IMAGE_SOURCES_H
#define QEL_IMPORT_IMAGE_SOURCES_H

#include <assimp/scene.h>

#include <map>
#include <string>
#include <vector>

#include "conversion_report.h"
#include "model_folder.h"
#include "scene_conversion.h"

namespace QelImport {

// An image a material uses: a whole PNG or JPEG file that the engine's own
// decoders read.
struct ImageData {
    std::string name;      // a file name for it: descriptor-safe, no folders
    std::string bytes;
    bool insideModel;      // embedded in the model file (glTF buffers, .glb, FBX)
};

// Finds, reads and checks the images a scene's materials name, each once.
// A file path is looked up relative to the model's folder, then by its file
// name in that folder, then with trailing blanks trimmed, then the same
// ignoring case; a path that leaves the folder is only looked up by its
// file name there (ModelFolder) unless options.allowOutsidePaths. Names
// that assimp gives in place of an image ("$texture_dummy.bmp", "*N" past
// the images inside the model) name none.
// PNG and JPEG files pass unchanged when the engine's decoders read them; a
// PNG they refuse (grey, palette, or one libpng warns about) is re-encoded
// as RGB or RGBA; TGA, BMP, GIF, PSD and HDR images, and raw texels
// embedded in the model, are encoded as PNG; an image whose sides are not
// powers of two is resized to the nearest ones unless options.keepNpot.
// Each of these is reported as changed. Any other format, or a file the
// decoders cannot read, is refused: find() returns -1 and the report says
// why. A missing file, or one outside the folder, is refused the same way,
// or throws ImportError with options.strict.
class ImageSources {
public:
    ImageSources(const aiScene* scene, const std::string& modelPath, const Options& options,
                 ConversionReport& report);

    // The index in images() of the image at path, which `user` (a material's
    // description for the messages) names; -1 when refused.
    int find(const std::string& path, const std::string& user);
    const std::vector<ImageData>& images() const { return list; }

    // Files beyond this size are refused rather than read.
    static const size_t MAX_IMAGE_BYTES = 256u * 1024 * 1024;

private:
    int add(const std::string& key, ImageData image);
    int refuse(const std::string& key, const std::string& why);
    // Makes image.bytes a file the engine reads; empty on success, else the
    // problem. format names what the bytes are, for the messages.
    std::string prepare(ImageData& image, const std::string& label, const std::string& format, bool& converted);
    std::string engineReadable(ImageData& image, const std::string& label);
    std::string powersOfTwo(ImageData& image, const std::string& label);
    std::string resolve(const std::string& path, std::string& tried, std::string& outside) const;

    const aiScene* scene;
    ModelFolder folder;
    Options options;
    ConversionReport& report;
    std::vector<ImageData> list;
    std::map<std::string, int> byKey;
};

// Empty when the engine's JPEG or PNG decoder reads the file, else the
// decoders' reason.
std::string engineDecodeFailure(const std::string& bytes);

} // namespace QelImport

#endif
