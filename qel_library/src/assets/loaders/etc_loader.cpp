/*
 * Loads a Bitmap2DAsset from a PKM file that holds one ETC1 texture without mipmaps. It checks the
 * 16-byte header's magic, version, format code and sizes, then reads the compressed blocks
 * straight into the bitmap's pixel storage. On a refusal the stream goes back to where loading
 * began before the exception is thrown, so another reader can start from the same place.
 */
#include "qel/assets/loaders/etc_loader.h"

#include <string.h>

#include "qel/assets/bitmap2d_asset.h"
#include "qel/exceptions/exception.h"

namespace QEL {

static const unsigned PKM_HEADER_SIZE = 16;

// Reads one of the header's 16-bit fields, stored most significant byte first: the bytes 0x01,
// 0x20 give 288.
static unsigned bigEndian16(const unsigned char* p) { return (unsigned)p[0] << 8 | p[1]; }

ETCBitmap2DLoader* ETCBitmap2DLoader::create() { return new ETCBitmap2DLoader(); }

String ETCBitmap2DLoader::getClassName() const { return "ETCBitmap2DLoader"; }

bool ETCBitmap2DLoader::canLoad(int type) { return type == ASSET_BITMAP2D; }

Asset* ETCBitmap2DLoader::loadAsset(int type, InputStream* stream, Proxy*) {
    if (type != ASSET_BITMAP2D)
        return nullptr;
    unsigned start = stream->getPosition();
    // Rewinds before throwing, so each refusal leaves the stream where the load started.
    auto refuse = [&](const char* message) {
        stream->setPosition(start);
        throw Exception(message);
    };
    // A short read leaves zeros, which fail the checks below.
    unsigned char header[PKM_HEADER_SIZE] = {};
    unsigned got = stream->read(header, 1, PKM_HEADER_SIZE);
    if (memcmp(header, "PKM ", 4) != 0)
        refuse("Not a valid PKM file");
    if (memcmp(header + 4, "10", 2) != 0)
        refuse("Wrong ETC version");
    if (bigEndian16(header + 6) != ETC1_RGB_NO_MIPMAPS)
        refuse("Mipmaped ETC textures not supported");
    if (got < PKM_HEADER_SIZE)
        refuse("Not a valid PKM file");
    unsigned extendedWidth = bigEndian16(header + 8);
    unsigned extendedHeight = bigEndian16(header + 10);
    unsigned width = bigEndian16(header + 12);
    unsigned height = bigEndian16(header + 14);
    // The block count follows the extended sizes, the texture the real
    // ones; they must agree, or the upload would read past the blocks.
    if (extendedWidth != ((width + 3) & ~3u) || extendedHeight != ((height + 3) & ~3u))
        refuse("Not a valid PKM file");

    // ETC1 packs each 4x4 block of pixels into 8 bytes, half a byte per pixel: a 64x32 image needs
    // 64*32/2 = 1024 bytes.
    unsigned long long size = (unsigned long long)extendedWidth * extendedHeight / 2;
    if (!Bitmap2DAsset::isWithinLimits(width, height, size))
        refuse("Out of memory while creating bitmap for ETC texture");
    Bitmap2DAsset* bitmap = nullptr;
    try {
        bitmap = Bitmap2DAsset::create(width, height, (unsigned)size, GL_ETC1_RGB8_OES);
    } catch (const Exception&) {
        refuse("Out of memory while creating bitmap for ETC texture");
    }
    // The blocks go straight into the bitmap, in file order.
    unsigned blocksRead = 0;
    try {
        blocksRead = stream->read(bitmap->getPixels(), 1, (unsigned)size);
    } catch (...) {
        bitmap->release();
        throw;
    }
    // A short read means the file ended before the blocks did, so the partly filled bitmap is
    // freed.
    if (blocksRead != size) {
        bitmap->release();
        refuse("Unexpected end of PKM data");
    }
    return bitmap;
}

} // namespace QEL
