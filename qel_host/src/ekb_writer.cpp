/*
 * Builds EKB scene files in memory as little-endian bytes. The local Out class appends fixed
 * 32-bit fields, length-prefixed strings and count-prefixed sections. serialise walks an EKBScene
 * in a fixed record order: geometries, lights, cameras, bitmaps, textures, cube textures, shaders,
 * programs, materials, nodes, then an optional extension block. write() runs check() before
 * serialising, so shape errors become exceptions rather than malformed files. writeUnchecked()
 * leaves out that step. The morph and skin extension payloads are serialised by the same Out, so
 * they use the same field encoding as the main file.
 */
#include "qel/host/ekb_writer.h"

#include "qel/exceptions/exception.h"

namespace QEL {

EKBChannel EKBChannel::constant(float value) {
    EKBChannel c;
    c.controllerType = EKBFormat::CONTROLLER_CONSTANT;
    c.value = value;
    return c;
}

EKBChannel EKBChannel::linear(std::vector<EKBKey> keys) {
    EKBChannel c;
    c.controllerType = EKBFormat::CONTROLLER_LINEAR;
    c.keys = std::move(keys);
    return c;
}

EKBChannel EKBChannel::bezier(std::vector<EKBKey> keys) {
    EKBChannel c;
    c.controllerType = EKBFormat::CONTROLLER_BEZIER;
    c.keys = std::move(keys);
    return c;
}

// The code goes in as four little-endian bytes whatever the host order, so 1 becomes 01 00 00 00;
// check() later demands exactly this shape.
EKBExtensionRecord EKBExtensionRecord::upAxis(unsigned code) {
    EKBExtensionRecord r;
    r.tag = EKBFormat::TAG_UP_AXIS;
    for (int i = 0; i < 4; i++)
        r.payload.push_back((unsigned char)(code >> (8 * i)));
    return r;
}

EKBAnimation constantAnimation(const std::vector<float>& values) {
    EKBAnimation a;
    for (float v : values)
        a.push_back(EKBChannel::constant(v));
    return a;
}

// Copies size bytes so the output is little-endian. A probe word whose first byte is 1 shows a
// little-endian host, which copies the bytes in order; other hosts copy them reversed.
void EKBWriter::appendLittleEndian(std::vector<unsigned char>& out, const unsigned char* raw, unsigned size) {
    const unsigned probe = 1;
    const bool hostIsLittle = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    for (unsigned i = 0; i < size; i++)
        out.push_back(raw[hostIsLittle ? i : size - 1 - i]);
}

namespace {

// Appends to one byte vector; every multi-byte field is built with shifts, so the result does not
// depend on host byte order.
class Out {
public:
    std::vector<unsigned char> bytes;

    void u32(unsigned v) {
        for (int i = 0; i < 4; i++)
            bytes.push_back((unsigned char)(v >> (8 * i)));
    }
    // The bit pattern of the float is written unchanged as a 32-bit word, so NaN payloads and
    // negative zero survive.
    void f32(float f) {
        unsigned v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    // A u32 byte count followed by the raw characters, with no terminator; an empty string is just
    // four zero bytes.
    void str(const std::string& s) {
        u32((unsigned)s.size());
        raw(s.data(), s.size());
    }
    void raw(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Writes the record count first, then calls each for every record in order; readers rely on
    // the count to know how many records follow.
    template <class T, class F> void section(const std::vector<T>& records, F each) {
        u32((unsigned)records.size());
        for (const T& r : records)
            each(r);
    }

    // Writes no channel count of its own. Callers either write it first (attributes, morph weights
    // via their target count) or let the transformation code imply it, as check() enforces.
    void animation(const EKBAnimation& channels) {
        for (const EKBChannel& c : channels) {
            u32(c.controllerType);
            switch (c.controllerType) {
            case EKBFormat::CONTROLLER_CONSTANT:
                f32(c.value);
                break;
            case EKBFormat::CONTROLLER_BEZIER:
                u32((unsigned)c.keys.size());
                for (const EKBKey& k : c.keys) {
                    f32(k.time);
                    f32(k.value);
                    f32(k.inX);
                    f32(k.inY);
                    f32(k.outX);
                    f32(k.outY);
                }
                break;
            // A linear key keeps only time and value, 8 bytes; a Bezier key adds both tangents, 24
            // bytes.
            case EKBFormat::CONTROLLER_LINEAR:
                u32((unsigned)c.keys.size());
                for (const EKBKey& k : c.keys) {
                    f32(k.time);
                    f32(k.value);
                }
                break;
            default:
                // An unknown kind has no layout past its code.
                break;
            }
        }
    }

    // Unlike transformations, each attribute stores its channel count explicitly before the
    // channels.
    void attributes(const std::vector<EKBAttribute>& list) {
        section(list, [&](const EKBAttribute& a) {
            str(a.name);
            u32((unsigned)a.animation.size());
            animation(a.animation);
        });
    }

    void ids(const std::vector<std::string>& list) { section(list, [&](const std::string& s) { str(s); }); }

    // Everything of a node record up to and including its child count.
    void nodeHead(const EKBNode& n) {
        str(n.id);
        str(n.name);
        section(n.batches, [&](const std::pair<std::string, std::string>& b) {
            str(b.first);
            str(b.second);
        });
        ids(n.lights);
        ids(n.cameras);
        section(n.transformations, [&](const EKBTransformation& t) {
            u32(t.code);
            animation(t.animation);
        });
        u32((unsigned)n.children.size());
    }
};

// The field order here is the file layout; moving any line changes the format for every reader.
void serialise(const EKBScene& scene, Out& out) {
    out.raw(EKBFormat::MAGIC, 7);
    out.u32(EKBFormat::VERSION);
    out.str(scene.id);
    out.str(scene.name);
    out.section(scene.geometries, [&](const EKBGeometry& g) {
        out.str(g.id);
        out.str(g.name);
        out.u32(g.primitiveType);
        out.u32(g.vertexCount);
        out.section(g.streams, [&](const EKBStream& s) {
            out.u32(s.components);
            out.u32(s.semantic);
            out.u32(s.dataType);
            out.u32(s.mode);
            // Scale and bias are only present in scale-bias mode; check() ensures each has one
            // float per component.
            if (s.mode == EKBFormat::MODE_SCALE_BIAS) {
                for (float f : s.scale)
                    out.f32(f);
                for (float f : s.bias)
                    out.f32(f);
            }
            // Stream and index data carry no length of their own; a reader derives it from the
            // counts and data types, which check() verifies.
            out.raw(s.data.data(), s.data.size());
        });
        out.u32(g.indexFormat);
        out.u32(g.indexCount);
        out.raw(g.indices.data(), g.indices.size());
    });
    out.section(scene.lights, [&](const EKBLight& l) {
        out.str(l.id);
        out.str(l.name);
        out.str(l.targetNode);
        out.u32(l.lightType);
        out.attributes(l.attributes);
    });
    out.section(scene.cameras, [&](const EKBCamera& c) {
        out.str(c.id);
        out.str(c.name);
        out.str(c.targetNode);
        out.attributes(c.attributes);
    });
    out.section(scene.bitmaps, [&](const EKBBitmap& b) {
        out.str(b.id);
        out.str(b.name);
        out.u32(b.source);
        // A source that is neither external nor embedded writes only its code.
        if (b.source == EKBFormat::BITMAP_EXTERNAL) {
            out.str(b.descriptor);
        } else if (b.source == EKBFormat::BITMAP_EMBEDDED) {
            out.u32((unsigned)b.image.size());
            out.raw(b.image.data(), b.image.size());
        }
    });
    out.section(scene.textures, [&](const EKBTexture2D& t) {
        out.str(t.id);
        out.str(t.name);
        out.ids(t.levels);
    });
    out.section(scene.cubeTextures, [&](const EKBTextureCube& t) {
        out.str(t.id);
        out.str(t.name);
        for (const auto& face : t.faces)
            out.ids(face);
    });
    out.section(scene.shaders, [&](const EKBShader& s) {
        out.str(s.id);
        out.str(s.name);
        out.u32(s.shaderType);
        out.u32(s.sourceLocation);
        out.str(s.source);
    });
    out.section(scene.programs, [&](const EKBProgram& p) {
        out.str(p.id);
        out.str(p.name);
        out.str(p.vertexShader);
        out.str(p.fragmentShader);
        out.str(p.extra);
    });
    out.section(scene.materials, [&](const EKBMaterial& m) {
        out.str(m.id);
        out.str(m.name);
        out.section(m.maps, [&](const std::pair<std::string, std::string>& map) {
            out.str(map.first);
            out.str(map.second);
        });
        out.attributes(m.attributes);
        out.str(m.program);
    });
    // Depth first without recursion, so deep test hierarchies are cheap.
    out.u32((unsigned)scene.nodes.size());
    // Each entry pairs a node with the index of its next unwritten child. The result is pre-order:
    // a node's head, including its child count, comes right before all of its descendants.
    std::vector<std::pair<const EKBNode*, size_t>> stack;
    for (const EKBNode& root : scene.nodes) {
        out.nodeHead(root);
        stack.push_back({&root, 0});
        while (!stack.empty()) {
            // top is re-read on every pass because push_back may move the vector's storage.
            auto& top = stack.back();
            if (top.second < top.first->children.size()) {
                const EKBNode* child = &top.first->children[top.second++];
                out.nodeHead(*child);
                stack.push_back({child, 0});
            } else {
                stack.pop_back();
            }
        }
    }
    // Scenes without extension records end right after the nodes, with no extension magic.
    if (scene.extensions.empty())
        return;
    out.raw(EKBFormat::EXTENSION_MAGIC, sizeof EKBFormat::EXTENSION_MAGIC);
    out.u32(EKBFormat::EXTENSION_VERSION);
    out.section(scene.extensions, [&](const EKBExtensionRecord& r) {
        out.u32(r.tag);
        out.u32((unsigned)r.payload.size());
        out.raw(r.payload.data(), r.payload.size());
    });
}

// Every writer error carries the "EKBWriter: " prefix.
[[noreturn]] void refuse(const std::string& what) { throw Exception(("EKBWriter: " + what).c_str()); }

} // namespace

EKBExtensionRecord EKBExtensionRecord::morphs(const std::vector<EKBMorph>& morphs) {
    Out out;
    out.section(morphs, [&](const EKBMorph& morph) {
        out.str(morph.geometry);
        const size_t targets = morph.weights.size();
        out.u32((unsigned)targets);
        // The flag word tells a reader whether normal blocks follow each position block.
        out.u32(morph.normals.empty() ? 0 : EKBFormat::MORPH_NORMALS);
        // Positions are split evenly across targets: 2 weights and 12 positions give 6 floats per
        // target, and any remainder past targets × perTarget is not written. With no weights,
        // nothing is written per target.
        const size_t perTarget = targets ? morph.positions.size() / targets : 0;
        for (size_t t = 0; t < targets; t++) {
            for (size_t i = 0; i < perTarget; i++)
                out.f32(morph.positions[t * perTarget + i]);
            for (size_t i = 0; !morph.normals.empty() && i < perTarget; i++)
                out.f32(morph.normals[t * perTarget + i]);
        }
        // One weight channel per target; its count is the targets value written above.
        out.animation(morph.weights);
    });
    EKBExtensionRecord r;
    r.tag = EKBFormat::TAG_MORPHS;
    r.payload = std::move(out.bytes);
    return r;
}

EKBExtensionRecord EKBExtensionRecord::skins(const std::vector<EKBSkin>& skins) {
    Out out;
    out.section(skins, [&](const EKBSkin& skin) {
        out.str(skin.geometry);
        out.section(skin.joints, [&](const EKBJoint& joint) {
            out.str(joint.node);
            for (float f : joint.inverseBind)
                out.f32(f);
        });
    });
    EKBExtensionRecord r;
    r.tag = EKBFormat::TAG_SKINS;
    r.payload = std::move(out.bytes);
    return r;
}

// Validates sizes the serialiser cannot express itself and throws through refuse() at the first
// problem.
void EKBWriter::check(const EKBScene& scene) {
    for (const EKBGeometry& g : scene.geometries) {
        for (size_t i = 0; i < g.streams.size(); i++) {
            const EKBStream& s = g.streams[i];
            const unsigned width = EKBFormat::widthOfDataType(s.dataType);
            // The product is taken in 64 bits so large counts cannot wrap: width 4, 3 components
            // and 100 vertices demand exactly 1200 bytes. A data type for which widthOfDataType
            // gives 0 skips the check.
            if (width && s.data.size() != (unsigned long long)width * s.components * g.vertexCount)
                refuse("geometry '" + g.id + "' stream " + std::to_string(i) +
                       ": data size does not match components x vertex count");
            if (s.mode == EKBFormat::MODE_SCALE_BIAS && (s.scale.size() != s.components || s.bias.size() != s.components))
                refuse("geometry '" + g.id + "' stream " + std::to_string(i) +
                       ": scale and bias need one float per component");
        }
        const unsigned width = EKBFormat::widthOfDataType(g.indexFormat);
        if (width && g.indices.size() != (unsigned long long)width * g.indexCount)
            refuse("geometry '" + g.id + "': index data size does not match the index count");
    }
    // Nodes are checked in LIFO order through an explicit stack; order does not matter here, only
    // coverage of every descendant.
    std::vector<const EKBNode*> pending;
    for (const EKBNode& n : scene.nodes)
        pending.push_back(&n);
    while (!pending.empty()) {
        const EKBNode* n = pending.back();
        pending.pop_back();
        for (const EKBTransformation& t : n->transformations) {
            // Codes above TRANSFORM_TRANSLATE are not checked.
            if (t.code > EKBFormat::TRANSFORM_TRANSLATE)
                continue;
            if (t.animation.size() != Transformation::componentCountOf(EKBFormat::transformationTypeOf(t.code)))
                refuse("node '" + n->id + "': transformation code " + std::to_string(t.code) +
                       " needs another number of channels");
        }
        for (const EKBNode& c : n->children)
            pending.push_back(&c);
    }
    for (const EKBExtensionRecord& r : scene.extensions) {
        if (r.tag != EKBFormat::TAG_UP_AXIS)
            continue;
        // Accepts exactly four bytes whose value is at most UP_AXIS_X with the upper three bytes
        // zero.
        const bool known = r.payload.size() == 4 && r.payload[0] <= EKBFormat::UP_AXIS_X && !r.payload[1] &&
                           !r.payload[2] && !r.payload[3];
        if (!known)
            refuse("up-axis record: one uint32, 0 (+Y), 1 (+Z) or 2 (+X)");
    }
}

std::vector<unsigned char> EKBWriter::write(const EKBScene& scene) {
    check(scene);
    return writeUnchecked(scene);
}

// Emits whatever the scene holds, so records check() would refuse still reach the output.
std::vector<unsigned char> EKBWriter::writeUnchecked(const EKBScene& scene) {
    Out out;
    serialise(scene, out);
    return std::move(out.bytes);
}

// A null stream is refused before any work. The whole file is built and checked first, so a
// refusal writes nothing to the stream, and the bytes then go out in one write call.
void EKBWriter::write(const EKBScene& scene, OutputStream* stream) {
    if (!stream)
        throw Exception("EKBWriter: stream was NULL");
    std::vector<unsigned char> bytes = write(scene);
    if (!bytes.empty())
        stream->write(bytes.data(), 1, (unsigned)bytes.size());
}

} // namespace QEL
