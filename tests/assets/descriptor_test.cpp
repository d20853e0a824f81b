#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/descriptor.h"
#include "qel/exceptions/exception.h"
#include "test_support.h"

using namespace QEL;

namespace {

enum Form { SEARCH, SCENE, PROGRAM, TEXTURE };

std::string str(String s) { return std::string(s.getCharString(), s.getLength()); }

// A parse written out as the name, then each piece in brackets; a texture
// level read as optional is followed by "?", and the levels as written join
// back into the descriptor. A refusal is "! " + message.
std::string parsed(Form form, const std::string& text) {
    String descriptor(text.c_str(), (unsigned)text.size());
    std::string out;
    try {
        if (form == SEARCH || form == SCENE) {
            SearchDescriptor d = form == SEARCH ? parseSearchPaths(descriptor) : parseSceneDescriptor(descriptor);
            out = str(d.name);
            for (unsigned i = 0; i < d.searchPaths.getSize(); i++)
                out += " [" + str(d.searchPaths[i]) + "]";
        } else if (form == PROGRAM) {
            ProgramDescriptor p = parseProgramDescriptor(descriptor);
            out = "[" + str(p.vertexShader) + "] [" + str(p.fragmentShader) + "]";
        } else {
            Array<TextureLevel> levels = parseTextureLevels(descriptor);
            Array<String> written;
            written.reserve(levels.getSize());
            for (unsigned i = 0; i < levels.getSize(); i++) {
                out += (i ? " [" : "[") + str(levels[i].plain) + "]" + (levels[i].optional ? "?" : "");
                written.add(levels[i].descriptor);
            }
            EXPECT_EQ(str(joinTextureLevels(written)), text);
        }
    } catch (const Exception& e) {
        out = "! " + messageOf(e);
    }
    return out;
}

struct Case {
    Form form;
    std::string descriptor;
    std::string expected;
};

} // namespace

TEST(Descriptors, EveryFormFromOneTable) {
    const std::string unexpected = "! Invalid asset descriptor: Unexpected '}'";
    const std::string braced = "! Invalid scene descriptor: '{' or '}' with ';' search paths: ";
    const std::string notProgram = "! Not a valid ProgramAsset descriptor";
    std::vector<Case> cases = {
        {SEARCH, "wall.png", "wall.png"},
        {SEARCH, "", ""},
        {SEARCH, "wall.png{textures;../shared}", "wall.png [textures] [../shared]"},
        {SEARCH, "x.png{maps;;textures}", "x.png [maps] [] [textures]"},
        {SEARCH, "a{}", "a []"},
        {SEARCH, "{}", " []"},
        {SEARCH, "a.vert;b.frag{shaders}", "a.vert;b.frag [shaders]"},
        // Only the last "{" opens the list; a brace before it is in the name.
        {SEARCH, "a{b{c}", "a{b [c]"},
        {SEARCH, "x}{p}", "x} [p]"},
        {SEARCH, "a{b}c", "a{b}c"},
        {SEARCH, "a}", unexpected},
        {SEARCH, "}", unexpected},
        {SCENE, "sparkwell.EKB", "sparkwell.EKB"},
        {SCENE, "", ""},
        {SCENE, "sparkwell.EKB;textures", "sparkwell.EKB [textures]"},
        {SCENE, "a.EKB;models;maps", "a.EKB [models] [maps]"},
        {SCENE, "a;", "a []"},
        {SCENE, ";b", " [b]"},
        {SCENE, "a{b", "a{b"},
        {SCENE, "a;b;c{d", braced + "a;b;c{d"},
        {SCENE, "a{b;c", braced + "a{b;c"},
        {SCENE, "a;b;c}{d", braced + "a;b;c}{d"},
        {PROGRAM, "scene.vert;scene.frag", "[scene.vert] [scene.frag]"},
        {PROGRAM, "a.vert;", "[a.vert] []"},
        {PROGRAM, ";", "[] []"},
        {PROGRAM, "a.vert", notProgram},
        {PROGRAM, "a.vert;b.frag;c", notProgram},
        {PROGRAM, "", notProgram},
        {TEXTURE, "wall.png", "[wall.png]"},
        {TEXTURE, "", "[]"},
        {TEXTURE, "wall0.png;wall1.png", "[wall0.png] [wall1.png]"},
        {TEXTURE, "a.png;b.png?", "[a.png] [b.png]?"},
        {TEXTURE, "a.png;;b.png", "[a.png] [] [b.png]"},
        {TEXTURE, "?", "[]?"},
        {TEXTURE, "b.png??", "[b.png?]?"},
        {TEXTURE, "a?.png", "[a?.png]"},
        {TEXTURE, "x.png?;x.png{lo}", "[x.png]? [x.png{lo}]"},
    };
    // A megabyte name and a hundred thousand pieces parse in one pass.
    const std::string name(1 << 20, 'x');
    std::string list = "p", paths = " [p]", levels = "[p]";
    for (int i = 1; i < 100000; i++)
        list += ";p", paths += " [p]", levels += " [p]";
    cases.push_back({SEARCH, name + "{" + list + "}", name + paths});
    cases.push_back({SEARCH, name + "}", unexpected});
    cases.push_back({SCENE, name + ";" + list, name + paths});
    cases.push_back({TEXTURE, list, levels});
    cases.push_back({PROGRAM, list, notProgram});

    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.form, c.descriptor), c.expected) << c.form << " " << c.descriptor.substr(0, 40);
}
