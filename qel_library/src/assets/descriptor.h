#ifndef QEL_ASSETS_DESCRIPTOR_H
#define QEL_ASSETS_DESCRIPTOR_H

// The forms of the descriptors the proxy and its loaders are asked for.
// Pure: nothing is opened or loaded here, and every piece is a copy of the
// descriptor's own text.
//
//   wall.png                  a file name: bitmap, text, shader, 2D texture
//   wall0.png;wall1.png?      2D texture levels, level 0 first; "?" marks a
//                             level first asked for without the "?"
//   scene.vert;scene.frag     a program: vertex, then fragment shader
//   scene.EKB;maps;models     a scene file, then its search folders
//   font.ttf;24               a font file and its size in pixels
//   any of these{maps;models} search folders, taken off by the proxy
//
// Pieces split at ";" keep their empty ones: "a;" is "a" and "".

#include "qel/templates/array.h"
#include "qel/templates/string.h"

namespace QEL {

// A name and the folders to look for it under, in order; no folders when
// the descriptor names none.
struct SearchDescriptor {
    String name;
    Array<String> searchPaths;
};

// The proxy's form: the text from the last "{" to a final "}" is the
// search-path list. A final "}" without a "{" throws "Invalid asset
// descriptor: Unexpected '}'". An earlier "{" stays part of the name.
SearchDescriptor parseSearchPaths(String descriptor);

// The scene form: "file;path;path". A single piece is the file alone;
// braces beside ";" lists throw "Invalid scene descriptor: ...".
SearchDescriptor parseSceneDescriptor(String descriptor);

struct ProgramDescriptor {
    String vertexShader;
    String fragmentShader;
};

// Exactly two pieces, else "Not a valid ProgramAsset descriptor".
ProgramDescriptor parseProgramDescriptor(String descriptor);

struct TextureLevel {
    String descriptor;     // as written
    bool optional = false; // written with a final "?"
    String plain;          // without that "?"
};

// A font: "file.ttf;SIZE", the size in pixels from 1 to 1024 (the
// proxy's search folders in braces may follow). Anything else throws
// "Invalid font descriptor: ...".
struct FontDescriptor {
    String file;
    unsigned pixelSize = 0;
};
FontDescriptor parseFontDescriptor(String descriptor);

// One level per piece, level 0 first; never empty.
Array<TextureLevel> parseTextureLevels(String descriptor);

// The texture descriptor of the given level descriptors.
String joinTextureLevels(const Array<String>& levels);

} // namespace QEL

#endif
