/*
 * Holds counted references to the transformations, lights, cameras and geometry/material batches
 * attached to one scene node, and releases them all when the node is destroyed. Each add method
 * rejects null, stores the pointer and only then takes a reference. sampleLocalTransform
 * multiplies the node's transformations in order into a local matrix and caches the result for the
 * last time asked. The absolute transform is not computed here: SceneAsset's tree pass sets it,
 * and it is read back as a matrix or as a position.
 */
#include "qel/assets/node_asset.h"

#include <cmath>

#include "qel/exceptions/exception.h"

namespace QEL {

// lastTime starts at -1 so that the first sample misses the cache even at time 0, since |0 - (-1)|
// = 1 is above the 0.001 tolerance.
NodeAsset::NodeAsset() : userPointer(nullptr), lastTime(-1.0f) {
    absoluteTransform.identity();
    lastMatrix.identity();
}

NodeAsset::~NodeAsset() {
    for (unsigned i = 0; i < batches.getSize(); i++) {
        // Geometry is released without a check because addBatch rejects a null geometry, while a
        // batch's material may legitimately be null.
        batches[i].geometry->release();
        if (batches[i].material)
            batches[i].material->release();
    }
    for (unsigned i = 0; i < lights.getSize(); i++)
        lights[i]->release();
    for (unsigned i = 0; i < cameras.getSize(); i++)
        cameras[i]->release();
    for (unsigned i = 0; i < transformations.getSize(); i++)
        transformations[i]->release();
}

NodeAsset* NodeAsset::create() { return new NodeAsset(); }

String NodeAsset::getClassName() const { return "NodeAsset"; }

int NodeAsset::getType() const { return ASSET_NODE; }

unsigned NodeAsset::addTransformation(Transformation* t) {
    if (!t)
        throw Exception("transformation was NULL");
    // The reference is taken only after the pointer is stored, so a throwing add leaves no
    // reference behind; the returned value is the new element's index.
    unsigned i = transformations.add(t);
    t->addRef();
    return i;
}

unsigned NodeAsset::addLight(LightAsset* light) {
    if (!light)
        throw Exception("light was NULL");
    unsigned i = lights.add(light);
    light->addRef();
    return i;
}

unsigned NodeAsset::addCamera(CameraAsset* camera) {
    if (!camera)
        throw Exception("camera was NULL");
    unsigned i = cameras.add(camera);
    camera->addRef();
    return i;
}

unsigned NodeAsset::addBatch(GeometryAsset* geometry, MaterialAsset* material) {
    if (!geometry)
        throw Exception("geometry was NULL");
    // A batch is stored by value; a null material is allowed and simply gets no reference.
    unsigned i = batches.add(Batch{geometry, material});
    geometry->addRef();
    if (material)
        material->addRef();
    return i;
}

unsigned NodeAsset::getTransformationCount() const { return transformations.getSize(); }
unsigned NodeAsset::getLightCount() const { return lights.getSize(); }
unsigned NodeAsset::getCameraCount() const { return cameras.getSize(); }
unsigned NodeAsset::getBatchCount() const { return batches.getSize(); }
Transformation* NodeAsset::getTransformation(unsigned index) const { return transformations[index]; }
LightAsset* NodeAsset::getLight(unsigned index) const { return lights[index]; }
CameraAsset* NodeAsset::getCamera(unsigned index) const { return cameras[index]; }
Batch NodeAsset::getBatch(unsigned index) const { return batches[index]; }

void* NodeAsset::getUserPointer() const { return userPointer; }
void NodeAsset::setUserPointer(void* pointer) { userPointer = pointer; }

// A time within 0.001 of the last sampled one returns the stored matrix; for example, asking for t
// = 1.0004 right after t = 1.0 reuses the 1.0 result without sampling again.
mat4 NodeAsset::sampleLocalTransform(float t) {
    if (std::fabs(t - lastTime) < 0.001f)
        return lastMatrix;
    mat4 local;
    // A single transformation is used as it is; otherwise the product is T0 * T1 * ... in
    // insertion order, and a node with no transformations gets the identity.
    if (transformations.getSize() == 1) {
        local = transformations[0]->sample(t);
    } else {
        local.identity();
        for (unsigned i = 0; i < transformations.getSize(); i++)
            local = local * transformations[i]->sample(t);
    }
    lastTime = t;
    lastMatrix = local;
    return local;
}

void NodeAsset::setAbsoluteTransform(const mat4& transform) { absoluteTransform = transform; }

mat4 NodeAsset::getAbsoluteTransform() const { return absoluteTransform; }

// Elements 12, 13 and 14 are the translation column of the column-major matrix, so this is the
// node's origin in world space.
vec3 NodeAsset::getAbsolutePosition() const {
    return vec3(absoluteTransform.m[12], absoluteTransform.m[13], absoluteTransform.m[14]);
}

} // namespace QEL
