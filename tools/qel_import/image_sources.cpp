/*
 * Finds, reads and vets the images a model's materials name, so that the converted scene carries
 * images the engine's own PNG and JPEG loaders decode. find takes an embedded texture or a file
 * path resolved against the model's folder, and keys each result so that the image is read once.
 * add and refuse store an index into the list, or -1 with the reason reported as dropped. prepare
 * checks PNG and JPEG with the engine's loaders, decodes the other listed formats and writes them
 * as PNG, then powersOfTwo resizes odd sides; each change goes to the report.
 */
#include "image_sources.h"

#include <dirent.h>
#include <png.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "image_pixels.h"
#include "import_error.h"
#include "model_folder.h"
#include "qel/assets/asset.h"
#include "qel/assets/loaders/jpeg_loader.h"
#include "qel/assets/loaders/png_loader.h"
#include "qel/exceptions/exception.h"
#include "qel/host/image_encoders.h"
#include "qel/host/memory_file_system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace QelImport {

namespace {

// Only the leading signature bytes are tested, and a file too short for its signature is neither
// format.
bool isPng(const std::string& b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJpeg(const std::string& b) { return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0; }

std::string extensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder, so "a.b/c" has no extension; the extension
    // is upper-cased to match the format names.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string e = name.substr(dot + 1);
    for (char& c : e)
        c = (char)toupper((unsigned char)c);
    return e;
}

// What a file that is neither PNG nor JPEG is, for the message.
std::string formatName(const std::string& bytes, const std::string& name, const char* hint) {
    // Signatures come before the name, so a BMP saved as "x.png" is still called BMP; a name
    // without an extension falls back on the hint, and assimp's hint "tga" gives "TGA".
    if (bytes.size() >= 2 && bytes.compare(0, 2, "BM") == 0)
        return "BMP";
    if (bytes.size() >= 4 && bytes.compare(0, 4, "DDS ") == 0)
        return "DDS";
    if (bytes.size() >= 4 && bytes.compare(0, 4, "GIF8") == 0)
        return "GIF";
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PKM ") == 0)
        return "PKM";
    if (bytes.size() >= 4 && bytes.compare(0, 4, "8BPS") == 0)
        return "PSD";
    if (bytes.size() >= 6 && (bytes.compare(0, 6, "#?RGBE") == 0 || bytes.compare(0, 10, "#?RADIANCE") == 0))
        return "HDR";
    std::string e = extensionOf(name);
    if (e.empty() && hint && hint[0]) {
        e = hint;
        for (char& c : e)
            c = (char)toupper((unsigned char)c);
    }
    return e.empty() ? "of an unknown format" : e;
}

std::string fileNameFor(const std::string& wanted, const std::string& fallback) {
    std::string name = descriptorSafe(fileNameOf(wanted));
    // An empty, "." or ".." name is no usable file name and takes the fallback.
    return name.empty() || name == "." || name == ".." ? fallback : name;
}

bool readWhole(const std::string& path, std::string& bytes, std::string& why) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // The size from stat is checked before any byte is allocated; the read below fails if the file
    // yields fewer bytes than stat gave.
    if ((unsigned long long)s.st_size > ImageSources::MAX_IMAGE_BYTES) {
        why = "larger than 256 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign((size_t)s.st_size, '\0');
    if (!in.read(&bytes[0], (std::streamsize)bytes.size())) {
        why = "cannot be read";
        return false;
    }
    return true;
}

// A file in path's folder whose name equals path's but for case.
std::string sameNameIgnoringCase(const std::string& path) {
    // path always holds a slash here, as resolve builds each candidate from a folder and a name.
    // The first regular file in readdir's order that matches wins, and a folder that cannot be
    // opened gives an empty result.
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
    DIR* d = opendir(folder.c_str());
    std::string found;
    while (dirent* e = d ? readdir(d) : nullptr)
        if (strcasecmp(e->d_name, name.c_str()) == 0 && isRegularFile(folder + "/" + e->d_name)) {
            found = folder + "/" + e->d_name;
            break;
        }
    if (d)
        closedir(d);
    return found;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// glTF names images by URI, so "%20" may stand for a blank.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Only a '%' followed by two hex digits is decoded: "a%20b" gives "a b", while "50%" and
        // "%zz" stay as they are.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += (char)(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Names written with trailing blanks, as some exporters pad them.
std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::string withExtension(const std::string& name, const char* extension) {
    size_t dot = name.rfind('.');
    // A leading dot is part of the name, so ".hidden" becomes ".hidden.png", while "wood.tga"
    // becomes "wood.png".
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + extension;
}

// The formats that are decoded and written again as PNG.
bool convertedToPng(const std::string& format) {
    for (const char* f : {"TGA", "BMP", "GIF", "PSD", "HDR"})
        if (format == f)
            return true;
    return false;
}

// n & (n - 1) clears the lowest set bit, so it is zero only for a single bit: 64 passes, 96 does
// not, and zero is excluded first.
bool powerOfTwo(unsigned n) { return n && !(n & (n - 1)); }

} // namespace

// The engine's JPEG loader is tried, then its PNG loader. The first to return a bitmap gives an
// empty result; otherwise the messages of their exceptions are joined with "; ".
std::string engineDecodeFailure(const std::string& bytes) {
    std::string reasons;
    Loader* loaders[] = {JPEGBitmap2DLoader::create(), PNGBitmap2DLoader::create()};
    bool decoded = false;
    for (Loader* loader : loaders) {
        // Managed takes each loader before the skip, so both created loaders are handed over
        // whether or not they run.
        Managed<Loader> held(loader);
        if (decoded)
            continue;
        Managed<InputStream> stream(new QELFuzz::MemoryInputStream(bytes.data(), bytes.size()));
        try {
            Asset* bitmap = loader->loadAsset(ASSET_BITMAP2D, (InputStream*)stream, nullptr);
            if (bitmap) {
                bitmap->release();
                decoded = true;
            }
        } catch (const Exception& e) {
            reasons += std::string(reasons.empty() ? "" : "; ") + e.getMessage().getCharString();
        }
    }
    if (decoded)
        return "";
    return reasons.empty() ? "the decoders cannot read it" : reasons;
}

ImageSources::ImageSources(const aiScene* scene, const std::string& modelPath, const Options& options,
                           ConversionReport& report)
    : scene(scene), folder(modelPath, options.allowOutsidePaths), options(options), report(report) {}

// The index into list is stored under the key, so a later request for the same key returns it
// without reading again.
int ImageSources::add(const std::string& key, ImageData image) {
    list.push_back(std::move(image));
    return byKey[key] = (int)list.size() - 1;
}

// Storing -1 under the key means the reason is reported once and a later request for that key
// returns -1 at once.
int ImageSources::refuse(const std::string& key, const std::string& why) {
    report.dropped(why);
    return byKey[key] = -1;
}

// Returns an empty string when the image is kept, otherwise the reason. converted tells the caller
// that the bytes are now a PNG, so the name must change.
std::string ImageSources::prepare(ImageData& image, const std::string& label, const std::string& format,
                                  bool& converted) {
    converted = false;
    if (isPng(image.bytes) || isJpeg(image.bytes)) {
        std::string failure = engineReadable(image, label);
        if (!failure.empty())
            return label + ": " + failure;
    } else {
        if (!convertedToPng(format))
            return label + " is " + format + ": only PNG, JPEG, TGA, BMP, GIF, PSD and HDR images are kept";
        Pixels pixels;
        std::string why;
        if (!decodeImage(image.bytes, pixels, why))
            return label + " (" + format + "): " + why;
        image.bytes = encodePng(pixels);
        converted = true;
        report.changed(label + ": " + format + " written as a PNG");
    }
    return powersOfTwo(image, label);
}

// A strict OpenGL ES 2.0 driver (without OES_texture_npot) neither
// mipmaps nor repeats such an image, and samples black.
std::string ImageSources::powersOfTwo(ImageData& image, const std::string& label) {
    unsigned width = 0, height = 0;
    // Nothing changes with keepNpot set, when stb_image cannot tell the size, or when both sides
    // already are powers of two.
    if (options.keepNpot || !imageSize(image.bytes, width, height) || (powerOfTwo(width) && powerOfTwo(height)))
        return "";
    Pixels pixels;
    std::string why;
    if (!decodeImage(image.bytes, pixels, why))
        return label + ": " + why;
    // For example, 300 x 1000 becomes 256 x 1024: 300 lies 44 above 256 and 212 below 512, while
    // 1000 lies 24 below 1024.
    unsigned w = nearestPowerOfTwo(pixels.width), h = nearestPowerOfTwo(pixels.height);
    // Rounding up can pass the pixel cap, so the longer side, the width on a tie, is halved until
    // the image fits: 16384 x 8192 (2^27 pixels) becomes 8192 x 8192.
    while ((size_t)w * h > MAX_DECODED_PIXELS)
        (w >= h ? w : h) /= 2;
    // A JPEG stays a JPEG and every other image is written as a PNG, and the result must pass the
    // engine's decoders again.
    bool jpeg = isJpeg(image.bytes);
    image.bytes = jpeg ? encodeJpeg(resized(pixels, w, h)) : encodePng(resized(pixels, w, h));
    std::string failure = engineDecodeFailure(image.bytes);
    if (!failure.empty())
        return label + ": resized, the engine's decoders cannot read it (" + failure + ")";
    report.changed(label + ": resized from " + std::to_string(pixels.width) + " x " + std::to_string(pixels.height) +
                   " to " + std::to_string(w) + " x " + std::to_string(h) + ", powers of two (--keep-npot keeps it)");
    return "";
}

std::string ImageSources::engineReadable(ImageData& image, const std::string& label) {
    if (!isPng(image.bytes) && !isJpeg(image.bytes))
        return "";
    std::string failure = engineDecodeFailure(image.bytes);
    if (failure.empty())
        return "";
    // Only a PNG gets re-encoded; a JPEG the engine cannot read is refused with the loaders'
    // reasons.
    if (!isPng(image.bytes))
        return failure;
    // What libpng decodes in full, the engine reads as RGB or RGBA.
    PngImage picture;
    std::string error;
    if (!decodePng(image.bytes, picture, error))
        return error;
    image.bytes = makePng(picture);
    // If the engine still cannot read the new encoding, the first reasons are returned, with
    // image.bytes already holding that new encoding.
    if (!engineDecodeFailure(image.bytes).empty())
        return failure;
    report.changed(label + " re-encoded as an " +
                   (picture.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? "RGBA" : "RGB") + " PNG (" + failure + ")");
    return "";
}

std::string ImageSources::resolve(const std::string& path, std::string& tried, std::string& outside) const {
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.compare(0, 7, "file://") == 0)
        p = p.substr(7);
    // Blender writes paths relative to the file with a leading "//".
    if (p.compare(0, 2, "//") == 0)
        p = p.substr(2);
    // Up to four forms: as written, percent-decoded, and each of those without trailing blanks.
    // "a%20b.png " gives "a%20b.png ", "a b.png ", "a%20b.png" and "a b.png".
    std::vector<std::string> forms = {p, percentDecoded(p)};
    for (size_t i = 0, n = forms.size(); i < n; i++)
        if (withoutTrailingBlanks(forms[i]) != forms[i])
            forms.push_back(withoutTrailingBlanks(forms[i]));
    const std::string& directory = folder.path();
    std::vector<std::string> candidates;
    for (const std::string& form : forms) {
        // An absolute form is tried as written and any other under the model's folder; each also
        // gets a candidate in the folder made from fileNameOf alone.
        if (!form.empty() && form[0] == '/')
            candidates.push_back(form);
        else
            candidates.push_back(directory + "/" + form);
        candidates.push_back(directory + "/" + fileNameOf(form));
    }
    // A file outside the model's folder is passed over; the candidates by
    // file name look for it inside.
    for (const std::string& c : candidates) {
        // The first regular file the folder admits wins. The first one it does not admit is kept
        // in outside for the message, and a missing candidate is added to tried unless tried
        // already contains it.
        if (isRegularFile(c)) {
            if (folder.admits(c))
                return c;
            if (outside.empty())
                outside = ModelFolder::resolved(c);
        } else if (tried.find(c) == std::string::npos) {
            tried += std::string(tried.empty() ? "" : ", ") + c;
        }
    }
    // Files written on Windows name their images in any case.
    for (const std::string& c : candidates) {
        // The search that ignores case runs only after every exact candidate has failed, and it
        // also returns only a file the folder admits.
        std::string found = sameNameIgnoringCase(c);
        if (!found.empty() && folder.admits(found))
            return found;
    }
    return "";
}

// Returns an index into list, or -1 when the image is refused or none is named. Embedded textures
// are keyed by the aiTexture's address and files by their realpath, so an image named twice is
// read only once.
int ImageSources::find(const std::string& path, const std::string& user) {
    // "*N" names the model's own image number N.
    const std::string label = path.size() > 1 && path[0] == '*' ? "image " + path.substr(1) + " inside the model, of " + user
                                                                 : "image '" + path + "' of " + user;
    if (const aiTexture* embedded = scene->GetEmbeddedTexture(path.c_str())) {
        char key[32];
        snprintf(key, sizeof key, "*%p", (const void*)embedded);
        auto known = byKey.find(key);
        if (known != byKey.end())
            return known->second;
        ImageData image;
        image.insideModel = true;
        std::string wanted = embedded->mFilename.length ? embedded->mFilename.C_Str() : path;
        // An mHeight of 0 means mWidth bytes of a compressed file follow. Otherwise mWidth x
        // mHeight texels follow, and they are packed as RGBA rows and written as a PNG.
        if (embedded->mHeight == 0) {
            if (!embedded->pcData)
                return refuse(key, label + ": the model holds no data for it");
            image.bytes.assign(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth);
        } else {
            // The decoder's side and pixel limits are checked before any texel is copied.
            if (!embedded->pcData || embedded->mWidth > MAX_DECODED_SIDE || embedded->mHeight > MAX_DECODED_SIDE ||
                (size_t)embedded->mWidth * embedded->mHeight > MAX_DECODED_PIXELS)
                return refuse(key, label + ": its texels are missing or too many");
            PngImage picture;
            picture.width = embedded->mWidth;
            picture.height = embedded->mHeight;
            picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            picture.rows.reserve((size_t)picture.width * picture.height * 4);
            for (size_t i = 0; i < (size_t)picture.width * picture.height; i++) {
                const aiTexel& t = embedded->pcData[i];
                picture.rows.insert(picture.rows.end(), {t.r, t.g, t.b, t.a});
            }
            image.bytes = makePng(picture);
            report.changed(label + ": raw texels encoded as a PNG");
            wanted += ".png";
        }
        bool converted;
        std::string problem = prepare(image, label, formatName(image.bytes, wanted, embedded->achFormatHint), converted);
        if (!problem.empty())
            return refuse(key, problem);
        // An unnamed image is called by its index in list: the third image, after two kept ones,
        // is "image2.png" or "image2.jpg".
        std::string fallback = "image" + std::to_string(list.size()) + (isPng(image.bytes) ? ".png" : ".jpg");
        image.name = fileNameFor(wanted, fallback);
        // A converted image named "wood.tga" is stored as "wood.png".
        if (converted)
            image.name = withExtension(image.name, ".png");
        return add(key, std::move(image));
    }

    if (path.empty())
        return -1;
    // assimp names a placeholder where a file gives no image (an MD2
    // without a skin has "$texture_dummy.bmp"); "*N" past the images the
    // model holds names none either.
    if (path[0] == '$')
        return -1;
    // One word for each material that names it, however many of its
    // texture types do.
    const std::string missingKey = "missing:" + user + "\n" + path;
    if (byKey.count(missingKey))
        return -1;
    // A "*N" that GetEmbeddedTexture did not match names no image the model holds, so no file is
    // looked for.
    if (path[0] == '*')
        return refuse(missingKey, label + ": the model holds no such image");
    std::string tried, outside;
    std::string file = resolve(path, tried, outside);
    if (file.empty()) {
        std::string problem = outside.empty()
                                  ? label + " not found (looked for " + tried + ")"
                                  : label + " lies outside the model's folder (" + outside +
                                        ") and no file of its name is in the folder: not read (--allow-outside-paths reads it)";
        // In strict mode, a missing image or one outside the folder stops the conversion instead
        // of being dropped.
        if (options.strict)
            throw ImportError(problem);
        return refuse(missingKey, problem);
    }
    // The canonical path, when realpath gives one, lets two spellings of one file share an entry;
    // realpath's buffer comes from malloc, hence free.
    char* canonical = realpath(file.c_str(), nullptr);
    std::string key = canonical ? canonical : file;
    free(canonical);
    auto known = byKey.find(key);
    if (known != byKey.end())
        return known->second;
    ImageData image;
    image.insideModel = false;
    std::string why;
    if (!readWhole(file, image.bytes, why))
        return refuse(key, label + " (" + file + "): " + why);
    bool converted;
    std::string problem = prepare(image, label, formatName(image.bytes, file, nullptr), converted);
    if (!problem.empty())
        return refuse(key, problem);
    image.name = fileNameFor(file, "image" + std::to_string(list.size()));
    if (converted)
        image.name = withExtension(image.name, ".png");
    return add(key, std::move(image));
}

} // namespace QelImport
