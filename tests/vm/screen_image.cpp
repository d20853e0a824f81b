/*
 * Image helpers for screen tests on packed 8-bit RGB images, 3 bytes per pixel. Images come in as
 * PPM (what QMP screendump writes) or PNG through libpng's simplified API, and go out as PNG.
 * onBlackScreen, turnImage and reduceToDepth transform an expected picture; a test can use them,
 * for example, to match a screen's size, rotation or colour depth. compareImages gives an
 * ImageDifference of one image against another with a per-channel tolerance. withinLimits turns
 * that into pass or fail, and differenceImage and describe explain a failure. findColour gives the
 * bounding box of the pixels near one colour.
 */
#include "screen_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The next header field of a PPM file: a decimal number after white
// space and comments.
unsigned ppmField(std::istream& in, const std::string& path) {
    int c;
    while ((c = in.peek()) != EOF) {
        if (c == '#') {
            std::string comment;
            // getline consumes the comment up to and including its newline, so the field after it
            // starts on the next line.
            std::getline(in, comment);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            in.get();
        } else {
            break;
        }
    }
    unsigned value;
    // Leading white space and comments are already consumed, so the extraction reads the digits. A
    // sign, a letter or end of file here ends in the exception.
    if (!(in >> value))
        throw std::runtime_error(path + ": bad PPM header");
    return value;
}

unsigned channelDifference(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

} // namespace

RgbImage readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot open");
    std::string magic(2, '\0');
    in.read(&magic[0], 2);
    if (magic != "P6")
        throw std::runtime_error(path + ": not a binary PPM");
    unsigned width = ppmField(in, path);
    unsigned height = ppmField(in, path);
    unsigned maxval = ppmField(in, path);
    // Only one byte per sample is supported. Zero sizes, or sizes above 16384 on either axis, are
    // rejected before the image buffer is allocated.
    if (maxval != 255 || width == 0 || height == 0 || width > 16384 || height > 16384)
        throw std::runtime_error(path + ": unsupported PPM");
    in.get(); // the single white space before the samples
    RgbImage image(width, height);
    // The samples are read in one block, which requires the image buffer to hold rows back to back
    // with no padding.
    in.read(reinterpret_cast<char*>(image.rgb.data()), (std::streamsize)image.rgb.size());
    if (in.gcount() != (std::streamsize)image.rgb.size())
        throw std::runtime_error(path + ": short PPM");
    return image;
}

RgbImage readPng(const std::string& path) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        throw std::runtime_error(path + ": " + png.message);
    // Set after the header is read, so libpng converts any PNG (grey, palette, 16-bit) into 8-bit
    // RGB. The stride 0 below means tightly packed rows.
    png.format = PNG_FORMAT_RGB;
    RgbImage image(png.width, png.height);
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + png.message);
    return image;
}

void writePng(const std::string& path, const RgbImage& image) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng the rows follow each other with no padding.
    if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + png.message);
}

// Copies the top-left part that fits; the rest of the screen keeps the initial content of the new
// image. For example, an 800x600 picture on 1024x768 copies 2400 bytes from each of 600 rows.
RgbImage onBlackScreen(const RgbImage& picture, unsigned width, unsigned height) {
    RgbImage screen(width, height);
    unsigned w = std::min(width, picture.width), h = std::min(height, picture.height);
    for (unsigned y = 0; y < h; y++)
        std::copy(picture.at(0, y), picture.at(0, y) + (size_t)w * 3, screen.at(0, y));
    return screen;
}

RgbImage turnImage(const RgbImage& picture, int rotation) {
    // Turns clockwise by 90, 180 or 270 degrees; any other value, 0 included, gives an unchanged
    // copy. A quarter turn swaps width and height.
    const bool sideways = rotation == 90 || rotation == 270;
    RgbImage screen(sideways ? picture.height : picture.width, sideways ? picture.width : picture.height);
    for (unsigned y = 0; y < picture.height; y++)
        for (unsigned x = 0; x < picture.width; x++) {
            unsigned toX = x, toY = y;
            // Example for a 4x2 picture turned by 90: the pixel at (0,0) goes to (1,0) of the 2x4
            // result, so the top-left corner becomes the top-right.
            if (rotation == 90)
                toX = picture.height - 1 - y, toY = x;
            else if (rotation == 180)
                toX = picture.width - 1 - x, toY = picture.height - 1 - y;
            else if (rotation == 270)
                toX = y, toY = picture.width - 1 - x;
            std::copy(picture.at(x, y), picture.at(x, y) + 3, screen.at(toX, toY));
        }
    return screen;
}

RgbImage reduceToDepth(const RgbImage& image, unsigned redBits, unsigned greenBits, unsigned blueBits) {
    const unsigned bits[3] = {redBits, greenBits, blueBits};
    uint8_t levels[3][256];
    for (int c = 0; c < 3; c++) {
        // top is the highest value the channel can hold with the given bits; 8 bits or more keep
        // every value unchanged.
        unsigned top = bits[c] >= 8 ? 255 : (1u << bits[c]) - 1;
        for (unsigned v = 0; v < 256; v++) {
            // Rounds v to the nearest of top+1 levels, then back to the 0..255 scale. Example with
            // 5 bits: top is 31, v = 200 gives level (6200+127)/255 = 24, and (24*255+15)/31 gives
            // 197.
            unsigned level = (v * top + 127) / 255;
            levels[c][v] = (uint8_t)((level * 255 + top / 2) / top);
        }
    }
    RgbImage reduced = image;
    for (size_t i = 0; i < reduced.rgb.size(); i++)
        reduced.rgb[i] = levels[i % 3][reduced.rgb[i]];
    return reduced;
}

std::string ImageDifference::describe() const {
    if (!sameSize)
        return "the sizes differ";
    char text[256];
    snprintf(text, sizeof text,
             "mean channel difference %.3f, max %u, %u pixels over the tolerance, at most %u in one 8x8 tile "
             "(the one at %u,%u)",
             meanChannel, maxChannel, pixelsOver, worstTile, worstTileX, worstTileY);
    return text;
}

ImageDifference compareImages(const RgbImage& actual, const RgbImage& expected, unsigned channelTolerance) {
    ImageDifference d;
    // A different size gives the default ImageDifference, with sameSize false, and no pixel is
    // compared.
    if (actual.width != expected.width || actual.height != expected.height)
        return d;
    d.sameSize = true;
    // Partial tiles at the right and bottom edges count as whole tiles. For example, a width of 20
    // gives 3 tiles across.
    unsigned tilesAcross = (actual.width + 7) / 8;
    std::vector<unsigned> tiles((size_t)tilesAcross * ((actual.height + 7) / 8), 0);
    unsigned long long sum = 0;
    for (unsigned y = 0; y < actual.height; y++) {
        for (unsigned x = 0; x < actual.width; x++) {
            const uint8_t* a = actual.at(x, y);
            const uint8_t* e = expected.at(x, y);
            unsigned worst = 0;
            for (int c = 0; c < 3; c++) {
                unsigned diff = channelDifference(a[c], e[c]);
                sum += diff;
                worst = std::max(worst, diff);
            }
            d.maxChannel = std::max(d.maxChannel, worst);
            // Only the pixel's largest channel difference is checked against the tolerance. A
            // pixel over it adds one to its 8x8 tile's count.
            if (worst > channelTolerance) {
                d.pixelsOver++;
                unsigned& tile = tiles[(size_t)(y / 8) * tilesAcross + x / 8];
                // The worst tile is tracked as counts grow; the position kept is the top-left
                // pixel of the first tile to reach the highest count.
                if (++tile > d.worstTile) {
                    d.worstTile = tile;
                    d.worstTileX = x / 8 * 8;
                    d.worstTileY = y / 8 * 8;
                }
            }
        }
    }
    if (!actual.rgb.empty())
        d.meanChannel = (double)sum / (double)actual.rgb.size();
    return d;
}

bool withinLimits(const ImageDifference& d, const DifferenceLimits& limits, unsigned pixelCount) {
    // The fraction is multiplied by the pixel count the caller passes, and the product is a
    // double. A size mismatch always fails.
    return d.sameSize && d.pixelsOver <= limits.maxPixelsOverFraction * pixelCount &&
           d.worstTile <= limits.maxTilePixelsOver && d.meanChannel <= limits.maxMeanChannel;
}

RgbImage differenceImage(const RgbImage& actual, const RgbImage& expected, unsigned channelTolerance) {
    // Covers only the overlap of the two images, so images of different sizes can still be shown.
    unsigned width = std::min(actual.width, expected.width), height = std::min(actual.height, expected.height);
    RgbImage image(width, height);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            const uint8_t* a = actual.at(x, y);
            const uint8_t* e = expected.at(x, y);
            unsigned worst = 0;
            for (int c = 0; c < 3; c++)
                worst = std::max(worst, channelDifference(a[c], e[c]));
            uint8_t* out = image.at(x, y);
            if (worst > channelTolerance) {
                out[0] = 255;
                out[1] = out[2] = 0;
            } else {
                // Small differences made visible.
                out[0] = out[1] = out[2] = (uint8_t)std::min(255u, worst * 8);
            }
        }
    }
    return image;
}

// Each channel must lie within the tolerance of colour. The box holds the extreme matching
// coordinates, with right and bottom inclusive, and count holds the number of matching pixels.
// found stays false when none match.
PixelBox findColour(const RgbImage& image, const uint8_t colour[3], unsigned tolerance) {
    PixelBox box;
    for (unsigned y = 0; y < image.height; y++) {
        for (unsigned x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            bool matches = true;
            for (int c = 0; c < 3; c++)
                matches = matches && channelDifference(p[c], colour[c]) <= tolerance;
            if (!matches)
                continue;
            if (!box.found) {
                box.found = true;
                box.left = box.right = x;
                box.top = box.bottom = y;
            }
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
            box.count++;
        }
    }
    return box;
}
