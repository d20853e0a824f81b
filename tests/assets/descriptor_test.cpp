/*
 * Checks the four descriptor parsers (search paths, scene, program and texture levels) against one
 * table of inputs and expected outputs. The helper parsed turns each result into a single string
 * so that every case fits in one row: the name followed by bracketed pieces, or "! " plus the
 * exception message when the parser throws. For texture levels it also checks that joining the
 * parsed levels' descriptors rebuilds the input exactly. Large generated inputs are appended to
 * the table to exercise long names and many pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/descriptor.h"
#include "qel/exceptions/exception.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Selects which parser parsed calls. Failure messages stream it as its integer value.
enum Form { SEARCH, SCENE, PROGRAM, TEXTURE };

// A parse written out as the name, then each piece in brackets; a texture
// level read as optional is followed by "?", and the levels as written join
// back into the descriptor. A refusal is "! " + message.
std::string parsed(Form form, const std::string& text) {
    std::string out;
    try {
        if (form == PROGRAM) {
            ProgramDescriptor p = parseProgramDescriptor(text.c_str());
            return std::string("[") + p.vertexShader.getCharString() + "] [" + p.fragmentShader.getCharString() + "]";
        }
        if (form == TEXTURE) {
            Array<TextureLevel> levels = parseTextureLevels(text.c_str());
            Array<String> written(levels.getSize());
            for (unsigned i = 0; i < levels.getSize(); i++) {
                out += (i ? " [" : "[") + std::string(levels[i].plain.getCharString()) + "]" +
                       (levels[i].optional ? "?" : "");
                // Collected so that joinTextureLevels can be checked to rebuild the original text,
                // including the "?" markers.
                written[i] = levels[i].descriptor;
            }
            EXPECT_EQ(joinTextureLevels(written).getCharString(), text);
            return out;
        }
        // SCENE takes the paths as ';'-separated pieces after the name, while SEARCH takes them
        // from a braced list at the end. Both yield a name plus a path list.
        SearchDescriptor d = form == SEARCH ? parseSearchPaths(text.c_str()) : parseSceneDescriptor(text.c_str());
        out = d.name.getCharString();
        for (unsigned i = 0; i < d.searchPaths.getSize(); i++)
            out += " [" + std::string(d.searchPaths[i].getCharString()) + "]";
        return out;
    } catch (const Exception& e) {
        return "! " + messageOf(e);
    }
}

} // namespace

TEST(Descriptors, EveryFormFromOneTable) {
    const std::string unexpected = "! Invalid asset descriptor: Unexpected '}'";
    const std::string braced = "! Invalid scene descriptor: '{' or '}' with ';' search paths: ";
    const std::string notProgram = "! Not a valid ProgramAsset descriptor";
    struct Case {
        Form form;
        std::string descriptor, expected;
    };
    std::vector<Case> cases = {
        {SEARCH, "wall.png", "wall.png"},
        {SEARCH, "", ""},
        {SEARCH, "wall.png{textures;../shared}", "wall.png [textures] [../shared]"},
        {SEARCH, "x.png{maps;;textures}", "x.png [maps] [] [textures]"},
        {SEARCH, "a{}", "a []"},
        {SEARCH, "a{b{c}", "a{b [c]"},
        {SEARCH, "a{b}c", "a{b}c"},
        {SEARCH, "a}", unexpected},
        {SCENE, "sparkwell.EKB", "sparkwell.EKB"},
        {SCENE, "a.EKB;models;maps", "a.EKB [models] [maps]"},
        {SCENE, "a;", "a []"},
        {SCENE, "a{b", "a{b"},
        {SCENE, "a;b;c{d", braced + "a;b;c{d"},
        {SCENE, "a{b;c", braced + "a{b;c"},
        {PROGRAM, "scene.vert;scene.frag", "[scene.vert] [scene.frag]"},
        {PROGRAM, "a.vert;", "[a.vert] []"},
        {PROGRAM, "a.vert", notProgram},
        {PROGRAM, "a.vert;b.frag;c", notProgram},
        {PROGRAM, "", notProgram},
        {TEXTURE, "wall.png", "[wall.png]"},
        {TEXTURE, "", "[]"},
        {TEXTURE, "a.png;;b.png?", "[a.png] [] [b.png]?"},
        {TEXTURE, "?", "[]?"},
        {TEXTURE, "b.png??", "[b.png?]?"},
    };
    // A megabyte name and a hundred thousand pieces parse in one pass.
    const std::string name(1 << 20, 'x');
    // list holds 100000 'p' pieces joined by ';', and paths holds the matching expected rendering,
    // one " [p]" per piece.
    std::string list = "p", paths = " [p]";
    for (int i = 1; i < 100000; i++)
        list += ";p", paths += " [p]";
    cases.push_back({SEARCH, name + "{" + list + "}", name + paths});
    cases.push_back({SEARCH, name + "}", unexpected});
    cases.push_back({SCENE, name + ";" + list, name + paths});
    // Texture output has no name in front, so the leading space of paths is dropped.
    cases.push_back({TEXTURE, list, paths.substr(1)});
    // A program takes exactly two pieces, so 100000 pieces are refused.
    cases.push_back({PROGRAM, list, notProgram});

    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.form, c.descriptor), c.expected) << c.form << " " << c.descriptor.substr(0, 40);
}
