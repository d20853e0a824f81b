/*
 * Splits asset descriptors into their parts without opening anything: the proxy's braced search
 * paths, ";" lists for scenes, programs and texture levels, and a font's file and pixel size.
 * joinTextureLevels does the reverse for texture levels. Each function works on its own copy of
 * the descriptor and throws Exception on a form it refuses.
 */
#include "assets/descriptor.h"

#include <string>

#include "qel/exceptions/exception.h"

namespace QEL {

namespace {

const char SEPARATOR = ';';
const char OPTIONAL_MARK = '?';

// Gives false on empty text, so the callers need no separate case for a descriptor of length 0.
bool endsWith(String text, char c) {
    unsigned length = text.getLength();
    return length > 0 && text.getChar(length - 1) == c;
}

} // namespace

SearchDescriptor parseSearchPaths(String descriptor) {
    SearchDescriptor result;
    result.name = descriptor;
    if (!endsWith(descriptor, '}'))
        return result;
    const int length = (int)descriptor.getLength();
    // The scan starts just before the final "}" and moves left, so it finds the last "{". For
    // "wall.png{maps;models}" (length 21) it stops at 8, the list is the 11 characters from index
    // 9, and the name is "wall.png".
    int open = length - 2;
    while (open >= 0 && descriptor.getChar((unsigned)open) != '{')
        open--;
    if (open < 0)
        throw Exception("Invalid asset descriptor: Unexpected '}'");
    descriptor.substring(open + 1, length - 2 - open).split(SEPARATOR, result.searchPaths);
    result.name = descriptor.substring(0, open);
    return result;
}

SearchDescriptor parseSceneDescriptor(String descriptor) {
    Array<String> pieces;
    descriptor.split(SEPARATOR, pieces);
    SearchDescriptor result;
    result.name = pieces[0];
    // A single piece is the whole descriptor, with no search paths.
    if (pieces.getSize() == 1)
        return result;
    // A brace here mixes the two search-path forms; the descriptor is refused
    // rather than read one way or the other.
    if (descriptor.find(0, "{") >= 0 || descriptor.find(0, "}") >= 0)
        throw Exception("Invalid scene descriptor: '{' or '}' with ';' search paths: " + descriptor);
    result.searchPaths.reserve(pieces.getSize() - 1);
    for (unsigned i = 1; i < pieces.getSize(); i++)
        result.searchPaths.add(pieces[i]);
    return result;
}

ProgramDescriptor parseProgramDescriptor(String descriptor) {
    Array<String> pieces;
    descriptor.split(SEPARATOR, pieces);
    if (pieces.getSize() != 2)
        throw Exception("Not a valid ProgramAsset descriptor");
    return ProgramDescriptor{pieces[0], pieces[1]};
}

Array<TextureLevel> parseTextureLevels(String descriptor) {
    Array<String> pieces;
    descriptor.split(SEPARATOR, pieces);
    Array<TextureLevel> levels;
    levels.reserve(pieces.getSize());
    for (unsigned i = 0; i < pieces.getSize(); i++) {
        TextureLevel level;
        level.descriptor = pieces[i];
        level.optional = endsWith(pieces[i], OPTIONAL_MARK);
        // For "wall1.png?" plain is "wall1.png"; a piece without the "?" is copied unchanged.
        level.plain = level.optional ? pieces[i].substring(0, (int)pieces[i].getLength() - 1) : pieces[i];
        levels.add(level);
    }
    return levels;
}

// Built in one buffer: a String grows by copying.
FontDescriptor parseFontDescriptor(String descriptor) {
    Array<String> pieces;
    descriptor.split(SEPARATOR, pieces);
    const char* size = pieces.getSize() == 2 ? pieces[1].getCharString() : "";
    unsigned value = 0;
    // Each step checks the character and that the value so far is at most 1024 before adding the
    // digit, so the value stays small: "024" gives 24. An empty size, a non-digit or a value over
    // 1024 is refused below.
    bool digits = size[0] != 0;
    for (const char* c = size; *c && digits; c++) {
        digits = *c >= '0' && *c <= '9' && value <= 1024;
        value = value * 10 + (unsigned)(*c - '0');
    }
    if (pieces.getSize() != 2 || pieces[0].getLength() == 0 || !digits || value < 1 || value > 1024)
        throw Exception("Invalid font descriptor: '" + descriptor + "' (a font file and a pixel size from 1 to 1024, "
                        "as \"font.ttf;24\")");
    return FontDescriptor{pieces[0], value};
}

String joinTextureLevels(const Array<String>& levels) {
    std::string joined;
    for (unsigned i = 0; i < levels.getSize(); i++) {
        if (i > 0)
            joined += SEPARATOR;
        // Appending by length keeps each level's full text; the levels "a.png" and "b.png" give
        // "a.png;b.png".
        joined.append(levels[i].getCharString(), levels[i].getLength());
    }
    return String(joined.c_str(), (unsigned)joined.size());
}

} // namespace QEL
