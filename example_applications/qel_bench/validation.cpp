/*
 * Compares rendered check frames with stored references by peak signal-to-noise ratio, over the
 * whole frame and over fixed-size tiles. It renders a scene's check frame offscreen and returns it
 * top row first with opaque alpha. It also moves such images to and from PNG files.
 * renderCheckFrame and readPng both yield the same packed RGBA layout, so compareImages can index
 * a fresh frame and a stored reference byte for byte.
 */
#include "validation.h"

#include <png.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "qel/host/image_encoders.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/gl_check.h"

using namespace QEL;

namespace QELBench {

namespace {

// Turns a sum of squared 8-bit channel differences over a sample count into dB, capped at
// PSNR_IDENTICAL. For example, a mean squared error of 65.025 gives 10·log10(65025/65.025) =
// 10·log10(1000) = 30 dB, exactly the whole-frame threshold.
double psnrOf(double squaredError, double samples) {
    if (samples <= 0)
        return 0;
    double mse = squaredError / samples;
    // A zero error would put a zero divisor inside log10, so identical data returns the cap
    // directly.
    if (mse <= 0)
        return PSNR_IDENTICAL;
    // The min keeps near-identical data from scoring above identical data.
    return std::min(PSNR_IDENTICAL, 10.0 * std::log10(255.0 * 255.0 / mse));
}

const char* const FILE_TEXT = "validation.cpp";

} // namespace

Comparison compareImages(const Image& frame, const Image& reference) {
    Comparison result;
    // Mismatched or empty images return the default Comparison: 0 dB and not passed. The rgba size
    // test keeps the loop below from indexing past a buffer shorter than its stated size.
    if (frame.width != reference.width || frame.height != reference.height || frame.width == 0 ||
        frame.height == 0 || frame.rgba.size() != reference.rgba.size())
        return result;
    // Ceiling division, so partial tiles at the right and bottom edges still count. 256x192 with
    // TILE 32 gives 8x6 = 48 tiles, while a width of 100 gives 4 columns, the last only 4 pixels
    // wide.
    unsigned tilesX = (frame.width + TILE - 1) / TILE, tilesY = (frame.height + TILE - 1) / TILE;
    // Samples are counted per tile because edge tiles can hold fewer pixels than TILE x TILE.
    std::vector<double> tileError(tilesX * tilesY, 0.0), tileSamples(tilesX * tilesY, 0.0);
    double total = 0;
    for (unsigned y = 0; y < frame.height; y++)
        for (unsigned x = 0; x < frame.width; x++) {
            // Four bytes per pixel, but only the first three are read, so alpha never adds to the
            // error.
            size_t i = ((size_t)y * frame.width + x) * 4;
            double error = 0;
            for (int c = 0; c < 3; c++) {
                double d = (double)frame.rgba[i + c] - (double)reference.rgba[i + c];
                error += d * d;
            }
            // Row-major tile index, matching the tilesX-wide layout of the two vectors.
            unsigned tile = (y / TILE) * tilesX + x / TILE;
            tileError[tile] += error;
            tileSamples[tile] += 3;
            total += error;
        }
    result.psnr = psnrOf(total, 3.0 * frame.width * frame.height);
    // Starting at the cap lets the min below find the worst tile.
    result.worstTilePsnr = PSNR_IDENTICAL;
    for (size_t t = 0; t < tileError.size(); t++)
        result.worstTilePsnr = std::min(result.worstTilePsnr, psnrOf(tileError[t], tileSamples[t]));
    // Both thresholds must hold, so one bad tile fails a frame whose overall PSNR is high.
    result.passed = result.psnr >= PSNR_THRESHOLD && result.worstTilePsnr >= TILE_PSNR_THRESHOLD;
    return result;
}

// Saves the viewport and builds a framebuffer from an RGBA texture and a 16-bit depth
// renderbuffer. It draws the scene at CHECK_TIME and reads the pixels back. It then deletes every
// object, rebinds framebuffer 0 and restores the viewport before throwing for an incomplete
// framebuffer, so even that failure leaves the caller's GL state in place.
Image renderCheckFrame(BenchScene& scene) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint texture = 0, depth = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, CHECK_WIDTH, CHECK_HEIGHT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter expects mipmap levels that this texture does not have; nearest
    // filtering avoids that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, CHECK_WIDTH, CHECK_HEIGHT);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Completeness is only recorded here, so the cleanup below runs before any throw.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    checkGLError("renderCheckFrame", FILE_TEXT, __LINE__);

    Image image;
    image.width = CHECK_WIDTH;
    image.height = CHECK_HEIGHT;
    // Allocated even when incomplete, zero-filled, since the image is built before the throw.
    image.rgba.resize((size_t)CHECK_WIDTH * CHECK_HEIGHT * 4);
    if (complete) {
        glViewport(0, 0, CHECK_WIDTH, CHECK_HEIGHT);
        glClearColor(0, 0, 0, 1);
        // glClear only reaches the depth buffer while the depth mask is on, and earlier drawing
        // may have left it off.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.draw(CHECK_TIME, CHECK_WIDTH, CHECK_HEIGHT);
        glReadPixels(0, 0, CHECK_WIDTH, CHECK_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &texture);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    checkGLError("renderCheckFrame", FILE_TEXT, __LINE__);
    if (!complete)
        throw Exception("The driver can not render into an RGBA texture with a 16-bit depth buffer");

    // GL rows run bottom first; files and comparisons top first.
    std::vector<unsigned char> flipped(image.rgba.size());
    // One row is 256·4 = 1024 bytes. Source row y lands at row CHECK_HEIGHT-1-y, so GL's bottom
    // row 0 becomes row 191.
    size_t row = (size_t)CHECK_WIDTH * 4;
    for (unsigned y = 0; y < CHECK_HEIGHT; y++)
        std::copy(image.rgba.begin() + (long)(y * row), image.rgba.begin() + (long)((y + 1) * row),
                  flipped.begin() + (long)((CHECK_HEIGHT - 1 - y) * row));
    image.rgba.swap(flipped);
    // The alpha channel holds whatever blending left; the files are opaque.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
    return image;
}

// Encodes the packed buffer as an RGBA PNG through makePng and writes it in binary. The stream is
// checked after close, so a failed final flush also throws.
void writePng(const Image& image, const std::string& path) {
    PngImage picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.rows = image.rgba;
    std::string bytes = makePng(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    file.close();
    if (!file)
        throw Exception(String("Can not write ") + path.c_str());
}

// Reads the whole file into memory, decodes it, and expands the pixels into four-byte RGBA. Any
// failure returns false with the path prefixed to the reason.
bool readPng(const std::string& path, Image& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "can not open " + path;
        return false;
    }
    std::stringstream bytes;
    bytes << file.rdbuf();
    PngImage picture;
    if (!decodePng(bytes.str(), picture, error)) {
        error = path + ": " + error;
        return false;
    }
    image.width = picture.width;
    image.height = picture.height;
    image.rgba.resize((size_t)picture.width * picture.height * 4);
    // Only RGB_ALPHA is read as four bytes per pixel; any other colour type is indexed as three.
    bool alpha = picture.colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    size_t channels = alpha ? 4 : 3;
    for (size_t p = 0; p < (size_t)picture.width * picture.height; p++) {
        for (size_t c = 0; c < 3; c++)
            image.rgba[p * 4 + c] = picture.rows[p * channels + c];
        // Missing alpha becomes 255, matching the opaque frames renderCheckFrame produces.
        image.rgba[p * 4 + 3] = alpha ? picture.rows[p * 4 + 3] : 255;
    }
    return true;
}

} // namespace QELBench
