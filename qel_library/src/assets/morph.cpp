/*
 * Blends morph targets into a geometry's positions and, optionally, its normals. The constructor
 * copies the base values out of the geometry's buffers and checks the deltas, which hold three
 * floats per vertex for each target. apply samples one weight per target from the weights
 * animation and, when the weights have changed, writes base plus the weighted sum of deltas back
 * into the buffers. The morph holds a reference to the weights and releases it on destruction or
 * on a failed construction.
 */
#include "qel/assets/morph.h"

#include <algorithm>
#include <cstring>

#include "qel/exceptions/exception.h"

namespace QEL {

namespace {

// The buffer of the geometry's element of a semantic when it is 3 floats
// a vertex alone in its buffer, else null.
GeometryBuffer* soleStreamOf(GeometryAsset* g, Semantic semantic) {
    const VertexElement* e = g->findElement(semantic);
    if (!e || e->type != GL_FLOAT || e->components != 3 || e->offset != 0 || e->stream >= g->getVertexBufferCount())
        return nullptr;
    GeometryBuffer* b = g->getVertexBuffer(e->stream);
    // The buffer must hold at least one 12-byte entry per vertex, so copying vertices*3 floats
    // stays inside it.
    return b && b->getStride() == 12 && b->getSizeInBytes() / 12 >= g->getVertexCount() ? b : nullptr;
}

std::vector<float> floatsOf(GeometryBuffer* b, unsigned vertices) {
    std::vector<float> out((size_t)vertices * 3);
    std::memcpy(out.data(), b->getDataPtr(), out.size() * sizeof(float));
    return out;
}

} // namespace

// Needs position deltas of targets*vertices*3 floats, and normals either empty or the same size: 4
// targets over 100 vertices gives 1200 floats each.
Morph::Morph(GeometryAsset* g, Animation* w, std::vector<float> positions, std::vector<float> normals)
    : geometry(g), weights(w), targets(w ? w->getComponentCount() : 0), vertices(g ? g->getVertexCount() : 0),
      positionDeltas(std::move(positions)), normalDeltas(std::move(normals)) {
    try {
        if (!geometry || !weights)
            throw Exception("Morph: the geometry and the weights must not be null");
        positionBuffer = soleStreamOf(geometry, POSITION);
        if (!positionBuffer)
            throw Exception("Morph: the geometry's positions are not 3 floats a vertex in a buffer of their own");
        const size_t size = (size_t)targets * vertices * 3;
        if (positionDeltas.size() != size || (!normalDeltas.empty() && normalDeltas.size() != size))
            throw Exception("Morph: the deltas do not match the targets and vertices");
        if (!normalDeltas.empty()) {
            normalBuffer = soleStreamOf(geometry, NORMAL);
            if (!normalBuffer)
                throw Exception("Morph: the geometry's normals are not 3 floats a vertex in a buffer of their own");
            baseNormals = floatsOf(normalBuffer, vertices);
        }
        basePositions = floatsOf(positionBuffer, vertices);
    } catch (...) {
        if (weights)
            weights->release();
        throw;
    }
    current.assign(targets, 0.0f);
}

Morph::~Morph() { weights->release(); }

void Morph::getBounds(vec3& low, vec3& high) const {
    low = vec3(3.4e38f, 3.4e38f, 3.4e38f);
    high = vec3(-3.4e38f, -3.4e38f, -3.4e38f);
    const size_t stride = (size_t)vertices * 3;
    // Takes the bounds over the base shape (t = 0) and over each target applied alone at full
    // weight.
    for (unsigned t = 0; t <= targets; t++)
        for (size_t i = 0; i < stride; i += 3) {
            float p[3];
            for (int c = 0; c < 3; c++)
                p[c] = basePositions[i + c] + (t ? positionDeltas[(t - 1) * stride + i + c] : 0.0f);
            low = vec3(std::min(low.x, p[0]), std::min(low.y, p[1]), std::min(low.z, p[2]));
            high = vec3(std::max(high.x, p[0]), std::max(high.y, p[1]), std::max(high.z, p[2]));
        }
}

void Morph::apply(float time) {
    // Called every frame: the weights are sampled into a vector kept for it.
    sampled.resize(targets);
    weights->sample(time, sampled.data());
    // Skips the upload when the weights equal those last applied; applied makes the first call go
    // through.
    if (applied && sampled == current)
        return;
    current.swap(sampled);
    applied = true;
    blend(positionBuffer, basePositions, positionDeltas);
    if (normalBuffer)
        blend(normalBuffer, baseNormals, normalDeltas);
}

void Morph::blend(GeometryBuffer* buffer, const std::vector<float>& base, const std::vector<float>& deltas) {
    // Starts from the base each time, so deltas never pile up across frames.
    blended = base;
    const size_t stride = (size_t)vertices * 3;
    for (unsigned t = 0; t < targets; t++) {
        const float w = current[t];
        if (w == 0)
            continue;
        const float* d = deltas.data() + t * stride;
        for (size_t i = 0; i < stride; i++)
            blended[i] += w * d[i];
    }
    if (!blended.empty())
        buffer->setData(0, (unsigned)(blended.size() * sizeof(float)), blended.data());
}

} // namespace QEL
