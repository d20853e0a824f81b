/*
 * Builds a plain-text description of a loaded SceneAsset by appending lines to one Text. It starts
 * with the scene's id and name, then walks asset types 0 to 13: a non-empty type gets its name and
 * count, then one line per asset, with indented lines for geometry streams and node contents.
 * After that come the node tree indented by depth, the file-extension records, skins and morphs.
 * Small helpers turn GL enums, semantics, light and transformation types, and animations into
 * fixed words, printing "?" for values they do not know.
 */
#include "scene_description.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "qel/assets/bezier_controller.h"
#include "qel/assets/bitmap2d_asset.h"
#include "qel/assets/linear_controller.h"
#include "qel/assets/loaders/ekb_format.h"

using namespace QEL;

namespace {

class Text {
public:
    std::string out;
    // The format attribute counts the implicit this as argument 1, so the compiler checks the
    // pattern against the arguments; vsnprintf cuts any line longer than 1023 characters.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out += buffer;
        out += "\n";
    }
};

// Wraps the text in double quotes without escaping anything inside.
std::string q(const String& s) { return std::string("\"") + s.getCharString() + "\""; }

// One table serves primitive types, component types and pixel formats; any value it does not list
// prints "?".
const char* glName(GLenum e) {
    switch (e) {
    case GL_POINTS: return "GL_POINTS";
    case GL_LINES: return "GL_LINES";
    case GL_LINE_LOOP: return "GL_LINE_LOOP";
    case GL_LINE_STRIP: return "GL_LINE_STRIP";
    case GL_TRIANGLES: return "GL_TRIANGLES";
    case GL_TRIANGLE_STRIP: return "GL_TRIANGLE_STRIP";
    case GL_TRIANGLE_FAN: return "GL_TRIANGLE_FAN";
    case GL_BYTE: return "GL_BYTE";
    case GL_UNSIGNED_BYTE: return "GL_UNSIGNED_BYTE";
    case GL_SHORT: return "GL_SHORT";
    case GL_UNSIGNED_SHORT: return "GL_UNSIGNED_SHORT";
    case GL_UNSIGNED_INT: return "GL_UNSIGNED_INT";
    case GL_FIXED: return "GL_FIXED";
    case GL_FLOAT: return "GL_FLOAT";
    case GL_RGB: return "GL_RGB";
    case GL_RGBA: return "GL_RGBA";
    case GL_LUMINANCE: return "GL_LUMINANCE";
    case GL_ETC1_RGB8_OES: return "GL_ETC1_RGB8_OES";
    }
    return "?";
}

std::string semanticName(Semantic s) {
    static const char* const names[] = {"POSITION",  "NORMAL",    "BINORMAL",  "TANGENT",     "TEXCOORD0",
                                        "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TEXCOORD4",   "TEXCOORD5",
                                        "TEXCOORD6", "TEXCOORD7", "COLOR",     "BLENDINDICES", "BLENDWEIGHTS"};
    // Values 0 to 14 have names. Values 16 to 31 print as ATTR0 to ATTR15 (20 becomes ATTR4), and
    // 15 or anything above 31 prints as SEMANTIC followed by the number.
    if ((unsigned)s < 15)
        return names[s];
    if ((unsigned)s >= 16 && (unsigned)s < 32)
        return "ATTR" + std::to_string((unsigned)s - 16);
    return "SEMANTIC" + std::to_string((unsigned)s);
}

const char* lightTypeName(LightType t) {
    static const char* const names[] = {"AMBIENT", "POINT", "DIRECTIONAL", "SPOT"};
    // The cast to unsigned makes a negative value fail the bounds check too.
    return (unsigned)t < 4 ? names[t] : "?";
}

const char* transformationName(Transformation::Type t) {
    static const char* const names[] = {"TYPE_LOOKAT", "TYPE_PERSPECTIVE", "TYPE_MATRIX", "TYPE_ROTATE",
                                        "TYPE_TRANSLATE", "TYPE_SCALE", "TYPE_SKEW"};
    return (unsigned)t < 7 ? names[t] : "?";
}

const char* upAxisName(SceneAsset::UpAxis axis) {
    switch (axis) {
    case SceneAsset::UP_Y: return "+Y";
    case SceneAsset::UP_Z: return "+Z";
    case SceneAsset::UP_X: return "+X";
    case SceneAsset::UP_UNKNOWN: break;
    }
    return "?";
}

// A missing asset prints "-".
std::string idOf(Asset* a) { return a ? q(a->id) : "-"; }

// The values of an animation whose components are all constant, as
// "(1 2 3)"; otherwise its controller kinds, the most keys of a component
// and the span of their times, as "linear keys=12 t=0..2.5".
std::string animationText(Animation* a) {
    if (!a)
        return "-";
    bool keyed = false, linear = false, bezier = false;
    unsigned keys = 0;
    float first = 0, last = 0;
    for (unsigned c = 0; c < a->getComponentCount(); c++) {
        Controller* controller = a->getComponentController(c);
        auto* k = dynamic_cast<KeyframedController*>(controller);
        // Components without a keyframed controller, or with no keys, count as constant and add
        // nothing to the summary.
        if (!k || k->getKeyframeCount() == 0)
            continue;
        linear = linear || dynamic_cast<LinearController*>(k);
        bezier = bezier || dynamic_cast<BezierController*>(k);
        float t0 = k->getKeyframeTime(0), t1 = k->getKeyframeTime(k->getKeyframeCount() - 1);
        // The first keyed component sets the time span; each later one can only widen it.
        first = keyed ? std::min(first, t0) : t0;
        last = keyed ? std::max(last, t1) : t1;
        keys = std::max(keys, k->getKeyframeCount());
        keyed = true;
    }
    char buffer[160];
    if (keyed) {
        // With one linear and one bezier component the kinds join, as "linear+bezier keys=4
        // t=0..1".
        snprintf(buffer, sizeof buffer, "%s%s%s keys=%u t=%g..%g", linear ? "linear" : "", linear && bezier ? "+" : "",
                 bezier ? "bezier" : "", keys, first, last);
        return buffer;
    }
    // No component is keyed, so sampling at time 0 gives the constant values; zero components
    // print "()".
    std::vector<float> values(a->getComponentCount());
    a->sample(0, values.data());
    std::string text = "(";
    for (size_t i = 0; i < values.size(); i++) {
        snprintf(buffer, sizeof buffer, "%s%g", i ? " " : "", values[i]);
        text += buffer;
    }
    return text + ")";
}

std::string attributes(AttributeContainerAsset* c) {
    std::string s;
    for (unsigned i = 0; i < c->getAttributeCount(); i++) {
        Attribute* a = c->getAttribute(i);
        // Each attribute appears as "name"[components]=animation; a container without attributes
        // shows " -".
        s += " " + q(a->name) + "[" + std::to_string(a->getComponentCount()) + "]=" + animationText(a->getAnimation());
    }
    return s.empty() ? " -" : s;
}

void geometry(Text& t, GeometryAsset* g) {
    GeometryBuffer* ib = g->getIndexBuffer();
    t.line("  %s %s vertices=%u primitive=%s count=%u indices=%s", q(g->id).c_str(), q(g->name).c_str(),
           g->getVertexCount(), glName(g->getPrimitiveType()), g->getPrimitiveCount(),
           ib ? (std::to_string(ib->getSizeInBytes() / ib->getStride()) + "x" + std::to_string(ib->getStride())).c_str()
              : "none");
    VertexDeclaration* d = g->getVertexDeclaration();
    for (unsigned i = 0; i < d->getElementCount(); i++) {
        VertexElement& e = d->getElement((int)i);
        vec4 s = g->getScaleBySemantic(e.semantic), b = g->getBiasBySemantic(e.semantic);
        std::string extra = e.normalize ? " normalized" : "";
        // Scale and bias are printed only when either differs from a default vec4.
        if (s != vec4() || b != vec4()) {
            char buffer[160];
            snprintf(buffer, sizeof buffer, " scale (%g %g %g %g) bias (%g %g %g %g)", s.x, s.y, s.z, s.w, b.x, b.y,
                     b.z, b.w);
            extra += buffer;
        }
        t.line("    stream %u: %s %s x%u%s", e.stream, semanticName(e.semantic).c_str(), glName(e.type), e.components,
               extra.c_str());
    }
    vec3 c[8];
    // Only the first and the last of the eight corners are printed.
    if (g->getBoundingBox(c))
        t.line("    box (%g %g %g) (%g %g %g)", c[0].x, c[0].y, c[0].z, c[7].x, c[7].y, c[7].z);
    else
        t.line("    box none");
}

void node(Text& t, NodeAsset* n) {
    t.line("  %s %s", q(n->id).c_str(), q(n->name).c_str());
    for (unsigned i = 0; i < n->getBatchCount(); i++) {
        Batch b = n->getBatch(i);
        t.line("    batch %s %s", idOf(b.geometry).c_str(), idOf(b.material).c_str());
    }
    for (unsigned i = 0; i < n->getLightCount(); i++)
        t.line("    light %s", idOf(n->getLight(i)).c_str());
    for (unsigned i = 0; i < n->getCameraCount(); i++)
        t.line("    camera %s", idOf(n->getCamera(i)).c_str());
    for (unsigned i = 0; i < n->getTransformationCount(); i++) {
        Transformation* tr = n->getTransformation(i);
        // Prints each transformation's type, its animation's component count, and the animation as
        // animationText words it.
        t.line("    transformation %s[%u] %s", transformationName(tr->getType()),
               tr->getAnimation()->getComponentCount(), animationText(tr->getAnimation()).c_str());
    }
}

void asset(Text& t, int type, Asset* a) {
    // Dispatches on the type bucket the scene listed the asset under; types without a case print
    // only id and name.
    switch (type) {
    case ASSET_BITMAP2D: {
        auto* b = dynamic_cast<Bitmap2DAsset*>(a);
        t.line("  %s %s %ux%u %s descriptor=%s", q(a->id).c_str(), q(a->name).c_str(), b->getWidth(), b->getHeight(),
               glName(b->getPixelFormat()), q(a->descriptor).c_str());
        return;
    }
    case ASSET_TEXTURE2D:
        t.line("  %s %s descriptor=%s", q(a->id).c_str(), q(a->name).c_str(), q(a->descriptor).c_str());
        return;
    case ASSET_VERTEX_SHADER:
    case ASSET_FRAGMENT_SHADER: {
        auto* s = dynamic_cast<ShaderAsset*>(a);
        t.line("  %s %s source=%zu bytes", q(a->id).c_str(), q(a->name).c_str(),
               s->getSource() ? (size_t)s->getSource()->getString().getLength() : (size_t)0);
        return;
    }
    case ASSET_PROGRAM: {
        auto* p = dynamic_cast<ProgramAsset*>(a);
        t.line("  %s %s vertex=%s fragment=%s", q(a->id).c_str(), q(a->name).c_str(),
               idOf(p->getVertexShaderAsset()).c_str(), idOf(p->getFragmentShaderAsset()).c_str());
        return;
    }
    case ASSET_CAMERA: {
        auto* c = dynamic_cast<CameraAsset*>(a);
        t.line("  %s %s target=%s attributes:%s", q(a->id).c_str(), q(a->name).c_str(),
               idOf(c->getTargetNode()).c_str(), attributes(c).c_str());
        return;
    }
    case ASSET_LIGHT: {
        auto* l = dynamic_cast<LightAsset*>(a);
        t.line("  %s %s type=%s target=%s attributes:%s", q(a->id).c_str(), q(a->name).c_str(),
               lightTypeName(l->getLightType()), idOf(l->getTargetNode()).c_str(), attributes(l).c_str());
        return;
    }
    case ASSET_GEOMETRY:
        geometry(t, dynamic_cast<GeometryAsset*>(a));
        return;
    case ASSET_MATERIAL: {
        auto* m = dynamic_cast<MaterialAsset*>(a);
        std::string maps;
        for (unsigned i = 0; i < m->getMapCount(); i++)
            maps += " " + std::string(m->getMapName(i).getCharString()) + "=" + idOf(m->getMap(i));
        t.line("  %s %s program=%s maps:%s attributes:%s", q(a->id).c_str(), q(a->name).c_str(),
               idOf(m->getProgramAsset()).c_str(), maps.empty() ? " -" : maps.c_str(), attributes(m).c_str());
        return;
    }
    case ASSET_NODE:
        node(t, dynamic_cast<NodeAsset*>(a));
        return;
    default:
        t.line("  %s %s", q(a->id).c_str(), q(a->name).c_str());
    }
}

} // namespace

std::string describeScene(SceneAsset* scene) {
    Text t;
    t.line("scene %s %s", q(scene->id).c_str(), q(scene->name).c_str());
    // Types whose count is zero are left out entirely.
    for (int type = 0; type < 14; type++) {
        unsigned n = scene->getAssetCount(type);
        if (n == 0)
            continue;
        t.line("%s %u", Asset::textOfType(type).getCharString(), n);
        for (unsigned i = 0; i < n; i++)
            asset(t, type, scene->getAsset(type, i));
    }
    t.line("tree");
    // Depth first, children in order, without recursion.
    std::vector<std::pair<Tree<NodeAsset*>*, unsigned>> pending;
    // Roots go onto the stack last first, so the first root is popped first.
    for (unsigned i = scene->getTreeCount(); i > 0; i--)
        pending.push_back({scene->getTree(i - 1), 0});
    while (!pending.empty()) {
        Tree<NodeAsset*>* entry = pending.back().first;
        unsigned depth = pending.back().second;
        pending.pop_back();
        // The sibling is pushed before the child, so the whole subtree is printed before the next
        // sibling: for root A with children B and C the output is A, then B and C two spaces
        // deeper.
        if (entry->nextSibling)
            pending.push_back({entry->nextSibling, depth});
        if (entry->firstChild)
            pending.push_back({entry->firstChild, depth + 1});
        // Entries without node data are still walked, but they print nothing.
        if (NodeAsset* n = entry->getData())
            t.line("%s%s %s", std::string(2 * depth, ' ').c_str(), q(n->id).c_str(), q(n->name).c_str());
    }
    const SceneFileExtensions& block = scene->getFileExtensions();
    // Records follow in file order with tag name and length. The up-axis, skins and morphs records
    // also show the values the scene decoded from them.
    if (block.present) {
        t.line("extensions version %u records %u", block.version, (unsigned)block.records.size());
        for (const SceneFileExtensions::Record& r : block.records) {
            const std::string tag = EKBFormat::textOfTag(r.tag).getCharString();
            if (r.tag == EKBFormat::TAG_UP_AXIS)
                t.line("  %s %u up %s", tag.c_str(), r.length, upAxisName(scene->getUpAxis()));
            else if (r.tag == EKBFormat::TAG_SKINS)
                t.line("  %s %u skins %u", tag.c_str(), r.length, (unsigned)scene->getSkins().size());
            else if (r.tag == EKBFormat::TAG_MORPHS)
                t.line("  %s %u morphs %u", tag.c_str(), r.length, (unsigned)scene->getMorphs().size());
            else
                t.line("  %s %u", tag.c_str(), r.length);
        }
    }
    // Each skin lists its geometry's id, its joint count and the id of every joint.
    for (const Skin& skin : scene->getSkins()) {
        std::string joints;
        for (NodeAsset* joint : skin.joints)
            joints += " " + q(joint->id);
        t.line("skin %s joints %u:%s", q(skin.geometry->id).c_str(), (unsigned)skin.joints.size(), joints.c_str());
    }
    for (const std::unique_ptr<Morph>& morph : scene->getMorphs())
        t.line("morph %s targets %u", q(morph->getGeometry()->id).c_str(), morph->getTargetCount());
    return t.out;
}
