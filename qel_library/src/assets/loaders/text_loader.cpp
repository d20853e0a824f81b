/*
 * Reads a whole stream into a null-terminated buffer and makes a TextAsset from it, refusing
 * streams over 256 MiB.
 */
#include "qel/assets/loaders/text_loader.h"

#include <new>

#include "qel/assets/text_asset.h"
#include "qel/exceptions/exception.h"

namespace QEL {

// Larger texts are refused rather than attempted.
static const unsigned long long MAX_TEXT_SIZE = 256ull * 1024 * 1024;

TextLoader* TextLoader::create() { return new TextLoader(); }

String TextLoader::getClassName() const { return "TextLoader"; }

bool TextLoader::canLoad(int type) { return type == ASSET_TEXT; }

Asset* TextLoader::loadAsset(int type, InputStream* stream, Proxy*) {
    if (type != ASSET_TEXT)
        return nullptr;
    unsigned length = stream->getLength();
    // One byte more than the length, for the terminator; widened so that a length of UINT_MAX
    // cannot wrap the size to 0.
    char* buffer = length <= MAX_TEXT_SIZE ? new (std::nothrow) char[(unsigned long long)length + 1] : nullptr;
    if (!buffer)
        throw Exception("Out of memory while allocating space for text asset");
    unsigned got = 0;
    try {
        got = stream->read(buffer, 1, length);
    } catch (...) {
        delete[] buffer;
        throw;
    }
    // Terminates at the bytes actually read, so a short read gives a shorter text and not leftover
    // memory.
    buffer[got] = 0;
    TextAsset* text = nullptr;
    try {
        text = TextAsset::create(String(buffer));
    } catch (...) {
        delete[] buffer;
        throw;
    }
    delete[] buffer;
    return text;
}

} // namespace QEL
