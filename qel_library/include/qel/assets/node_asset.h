#ifndef QEL_ASSETS_NODE_ASSET_H
#define QEL_ASSETS_NODE_ASSET_H

#include "qel/assets/camera_asset.h"
#include "qel/assets/geometry_asset.h"
#include "qel/assets/light_asset.h"
#include "qel/assets/material_asset.h"
#include "qel/assets/transformation.h"

namespace QEL {

// What a node draws: a geometry (never null) with its material (may be null).
struct Batch {
    GeometryAsset* geometry;
    MaterialAsset* material;
};

// One node of a scene hierarchy. Retains its batches' geometry and material,
// its lights, cameras and transformations. The absolute transform and the
// user pointer belong to the application; the node only stores them.
// Index-based getters are bounds-checked by the arrays.
class NodeAsset : public Asset {
public:
    static NodeAsset* create();
    String getClassName() const override;
    int getType() const override;

    // Each appends, retains and returns the new index.
    unsigned addTransformation(Transformation* transformation); // "transformation was NULL"
    unsigned addLight(LightAsset* light);                       // "light was NULL"
    unsigned addCamera(CameraAsset* camera);                    // "camera was NULL"
    unsigned addBatch(GeometryAsset* geometry, MaterialAsset* material); // "geometry was NULL"

    unsigned getTransformationCount() const;
    unsigned getLightCount() const;
    unsigned getCameraCount() const;
    unsigned getBatchCount() const;
    Transformation* getTransformation(unsigned index) const;
    LightAsset* getLight(unsigned index) const;
    CameraAsset* getCamera(unsigned index) const;
    Batch getBatch(unsigned index) const;

    void* getUserPointer() const;
    void setUserPointer(void* pointer);

    // T0 x T1 x ... in order of addition; the identity without any. A time
    // within 0.001 of the last one is answered from the cache.
    mat4 sampleLocalTransform(float time);
    void setAbsoluteTransform(const mat4& transform);
    mat4 getAbsoluteTransform() const;
    // Elements 12, 13, 14 of the absolute transform.
    vec3 getAbsolutePosition() const;

private:
    NodeAsset();
    ~NodeAsset() override;

    void* userPointer;
    mat4 absoluteTransform;
    Array<Batch> batches;
    Array<LightAsset*> lights;
    Array<CameraAsset*> cameras;
    Array<Transformation*> transformations;
    float lastTime;
    mat4 lastMatrix;
};

} // namespace QEL

#endif
