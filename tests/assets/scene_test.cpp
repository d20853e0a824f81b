/*
 * Tests node and scene assets: how a node composes its transformations and caches the sampled
 * result, and the messages for null arguments and failed lookups. It also covers how a scene files
 * assets by type and treats repeated ids and objects, searches of node trees by asset, and whether
 * destroying nodes and scenes releases everything. Leak checks compare ObjectMonitor's
 * created-minus-deleted count before and after a scope, so every object a test makes must be
 * released inside that scope. The helpers build constant-valued transformations, named nodes and a
 * one-point geometry on a MemoryContext.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "memory_context.h"
#include "qel/assets/constant_controller.h"
#include "qel/assets/scene_asset.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;
using QELTest::MemoryContext;

namespace {

// Monitored objects created and not yet deleted; equal values before and after a scope mean the
// scope left nothing alive.
unsigned alive() { return ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(); }

// One ConstantController per value, so {1, 0, 0} gives three components fixed at 1, 0 and 0. The
// Managed wrapper drops this function's reference to the animation on return.
Transformation* constant(Transformation::Type type, std::initializer_list<float> values) {
    Managed<Animation> a(Animation::create((unsigned)values.size()));
    unsigned i = 0;
    for (float v : values)
        a->setComponentController(i++, ConstantController::create(v));
    return Transformation::create(type, a);
}

// The node comes back with its creation reference, which the caller must release or hand to a
// Managed.
NodeAsset* node(const char* id) {
    NodeAsset* n = NodeAsset::create();
    n->id = id;
    return n;
}

GeometryAsset* geometry(Context* ctx) {
    // 12 bytes with a 12-byte stride hold exactly one vertex of the three-float POSITION element
    // below.
    Managed<GeometryBuffer> vb(new GeometryBuffer(ctx, GL_ARRAY_BUFFER, 12, 12));
    VertexElement e{POSITION, GL_FLOAT, 3, 0, 0, false};
    Managed<VertexDeclaration> decl(ctx->createVertexDeclaration(&e, 1));
    Array<GeometryBuffer*> buffers;
    buffers.add(vb);
    return GeometryAsset::create(ctx, buffers, nullptr, decl, 1, 1, GL_POINTS);
}

} // namespace

TEST(NodeAsset, LocalTransformIsTheProductInOrder) {
    Managed<NodeAsset> n(NodeAsset::create());
    mat4 id;
    id.identity();
    // A node with no transformations samples to the identity.
    EXPECT_EQ(n->sampleLocalTransform(0), id);
    Managed<Transformation> t(constant(Transformation::TYPE_TRANSLATE, {1, 0, 0}));
    Managed<Transformation> s(constant(Transformation::TYPE_SCALE, {2, 2, 2}));
    Managed<NodeAsset> one(NodeAsset::create());
    one->addTransformation(t);
    EXPECT_EQ(one->sampleLocalTransform(1), t->sample(1));
    EXPECT_EQ(n->addTransformation(t), 0u);
    EXPECT_EQ(n->addTransformation(s), 1u);
    // Translate (1,0,0) is added first and scale 2 second, and (1,0,0) lands on (3,0,0): it is
    // scaled to (2,0,0), then translated. The product is translate times scale, so the later
    // transformation acts on the point first.
    vec4 p = n->sampleLocalTransform(1) * vec4(1, 0, 0, 1);
    EXPECT_EQ(p, vec4(3, 0, 0, 1));
    // Three references to t: its wrapper, node one and node n.
    EXPECT_EQ(t->getRefCount(), 3u);
}

TEST(NodeAsset, LocalTransformCache) {
    Managed<Animation> a(Animation::create(3));
    ConstantController* x = ConstantController::create(1);
    a->setComponentController(0, x);
    Managed<Transformation> t(Transformation::create(Transformation::TYPE_TRANSLATE, a));
    Managed<Transformation> t2(constant(Transformation::TYPE_SCALE, {1, 1, 1}));
    Managed<NodeAsset> n(NodeAsset::create());
    n->addTransformation(t);
    n->addTransformation(t2);
    // m[12] holds the x translation; the controller gives 1 at time 5.
    EXPECT_EQ(n->sampleLocalTransform(5).m[12], 1.0f);
    // The controller now gives 4, yet a sample 0.0009 later still reads 1, so the node reuses its
    // cached transform for so close a time. At time 6 it recomputes.
    x->setValue(4);
    EXPECT_EQ(n->sampleLocalTransform(5.0009f).m[12], 1.0f);
    EXPECT_EQ(n->sampleLocalTransform(6).m[12], 4.0f);
}

TEST(NodeAsset, AddFaultsAndAccessors) {
    Managed<NodeAsset> n(NodeAsset::create());
    // Each add method refuses null with its own message.
    EXPECT_EQ(messageOf([&] { n->addTransformation(nullptr); }), "transformation was NULL");
    EXPECT_EQ(messageOf([&] { n->addLight(nullptr); }), "light was NULL");
    EXPECT_EQ(messageOf([&] { n->addCamera(nullptr); }), "camera was NULL");
    EXPECT_EQ(messageOf([&] { n->addBatch(nullptr, nullptr); }), "geometry was NULL");
    EXPECT_EQ(n->getBatchCount() + n->getLightCount() + n->getCameraCount() + n->getTransformationCount(), 0u);
    EXPECT_EQ(messageOf([&] { n->getLight(0); }), "Array index out of range");
    mat4 m;
    n->setAbsoluteTransform(m.translation(1, 2, 3));
    EXPECT_EQ(n->getAbsolutePosition(), vec3(1, 2, 3));
    EXPECT_EQ(n->getAbsoluteTransform(), m);
    int here = 0;
    // The user pointer starts null.
    EXPECT_EQ(n->getUserPointer(), nullptr);
    n->setUserPointer(&here);
    EXPECT_EQ(n->getUserPointer(), &here);
}

TEST(NodeAsset, DestructionReleasesWhatItHolds) {
    unsigned before = alive();
    {
        Managed<MemoryContext> ctx(new MemoryContext());
        // Held bare rather than Managed, so it can be released after the inner scope, when it is
        // the only holder left of what it was given.
        NodeAsset* n = NodeAsset::create();
        {
            Managed<GeometryAsset> g(geometry(ctx));
            Managed<MaterialAsset> m(MaterialAsset::create());
            Managed<LightAsset> l(LightAsset::create());
            Managed<CameraAsset> c(CameraAsset::create());
            Managed<Transformation> t(constant(Transformation::TYPE_SCALE, {1, 1, 1}));
            EXPECT_EQ(n->addBatch(g, m), 0u);
            EXPECT_EQ(n->addBatch(g, nullptr), 1u);
            n->addLight(l);
            n->addCamera(c);
            n->addTransformation(t);
            // Three references: the wrapper and one per batch, so each addBatch takes its own
            // reference even for the same geometry.
            EXPECT_EQ(g->getRefCount(), 3u);
            EXPECT_EQ(n->getBatch(1).material, nullptr);
            EXPECT_EQ(n->getBatch(0).material, (MaterialAsset*)m);
        }
        // This last release must also free the geometry, material, light, camera and
        // transformation, or the count below stays higher.
        n->release();
    }
    EXPECT_EQ(alive(), before);
}

TEST(SceneAsset, LookupMessages) {
    Managed<SceneAsset> scene(SceneAsset::create());
    // With nothing filed under the type, lookups by id and by index give the same message.
    EXPECT_EQ(messageOf([&] { scene->getAsset(13, String("Camera")); }), "no assets of type NODE in the scene");
    EXPECT_EQ(messageOf([&] { scene->getAsset(13, 0u); }), "no assets of type NODE in the scene");
    for (int i = 0; i < 5; i++) {
        Managed<NodeAsset> n(node(("n" + std::to_string(i)).c_str()));
        // Each index is the count of that type before the add: 0 to 4.
        EXPECT_EQ(scene->addAsset(n), (unsigned)i);
    }
    EXPECT_EQ(scene->getAssetCount(13), 5u);
    // An unfiled type counts 0 rather than failing.
    EXPECT_EQ(scene->getAssetCount(99), 0u);
    EXPECT_EQ(messageOf([&] { scene->getAsset(13, 5u); }), "index out of bounds");
    EXPECT_EQ(messageOf([&] { scene->getAsset(13, String("Camera")); }),
              "no assets of type NODE match the given id:Camera");
    // Id matching is case-sensitive: N1 does not find n1.
    EXPECT_EQ(messageOf([&] { scene->getAsset(13, String("N1")); }), "no assets of type NODE match the given id:N1");
    EXPECT_EQ(scene->getAsset(13, String("n3"))->id, String("n3"));
    EXPECT_EQ(scene->getAsset(13, 2u)->id, String("n2"));
    EXPECT_EQ(messageOf([&] { scene->addAsset(nullptr); }), "asset was NULL");
    EXPECT_EQ(messageOf([&] { scene->getAsset(99, String("x")); }),
              "no assets of type @\xEF\xBF\xBD%*! Bad Type value in the scene");
}

TEST(SceneAsset, RepeatedIdsKeepTheFirstAndTheLaterAlive) {
    unsigned before = alive();
    {
        Managed<SceneAsset> scene(SceneAsset::create());
        // Two distinct nodes with the same empty id.
        NodeAsset* first = node("");
        NodeAsset* second = node("");
        EXPECT_EQ(scene->addAsset(first), 0u);
        // The second add returns index 0 and the count stays 1, so lookups keep the node filed
        // first.
        EXPECT_EQ(scene->addAsset(second), 0u);
        EXPECT_EQ(scene->getAssetCount(13), 1u);
        EXPECT_EQ(scene->getAsset(13, String("")), (Asset*)first);
        first->release();
        // After these releases the scene is the only holder of either node.
        second->release();
        // A tree may point at the later node; it lives as long as the scene.
        Tree<NodeAsset*>* root = new Tree<NodeAsset*>();
        root->addChild(second);
        scene->addTree(root);
        Array<Tree<NodeAsset*>*> found;
        // Still 1 with the node in a tree that the scene holds.
        EXPECT_EQ(second->getRefCount(), 1u);
        EXPECT_EQ(scene->getTree(0)->getFirstChild()->getData()->id, String(""));
        // Adding the same object again is not a second reference.
        EXPECT_EQ(scene->addAsset(first), 0u);
        EXPECT_EQ(first->getRefCount(), 1u);
    }
    EXPECT_EQ(alive(), before);
}

TEST(SceneAsset, ShadersFileUnderTheirOwnTypes) {
    // Types come from getType(): here the three attribute containers.
    Managed<SceneAsset> scene(SceneAsset::create());
    Managed<LightAsset> l(LightAsset::create());
    Managed<CameraAsset> c(CameraAsset::create());
    Managed<MaterialAsset> m(MaterialAsset::create());
    scene->addAsset(l);
    scene->addAsset(c);
    scene->addAsset(m);
    // Light, camera and material each file under their own type, one asset each.
    EXPECT_EQ(scene->getAssetCount(8), 1u);
    EXPECT_EQ(scene->getAssetCount(7), 1u);
    EXPECT_EQ(scene->getAssetCount(12), 1u);
    // The wrapper's reference and the scene's.
    EXPECT_EQ(l->getRefCount(), 2u);
}

TEST(SceneAsset, FindAssetNodesOrderAndMultiplicity) {
    Managed<MemoryContext> ctx(new MemoryContext());
    Managed<MaterialAsset> mat(MaterialAsset::create());
    Managed<GeometryAsset> geo(geometry(ctx));
    Managed<LightAsset> light(LightAsset::create());
    Managed<NodeAsset> A(node("A")), B(node("B")), a(node("a")), b(node("b"));
    // Every node gets one batch of geo.
    for (NodeAsset* n : {(NodeAsset*)A, (NodeAsset*)B, (NodeAsset*)a, (NodeAsset*)b})
        n->addBatch(geo, nullptr);
    // a gets two more batches of geo, both with mat.
    a->addBatch(geo, mat);
    a->addBatch(geo, mat);
    B->addLight(light);
    B->addLight(light);
    // Tree shape: root over A and B, with a under A and b under B.
    Tree<NodeAsset*> root;
    Tree<NodeAsset*>* tA = root.addChild(A);
    Tree<NodeAsset*>* tB = root.addChild(B);
    Tree<NodeAsset*>* ta = tA->addChild(a);
    Tree<NodeAsset*>* tb = tB->addChild(b);

    Array<Tree<NodeAsset*>*> found;
    SceneAsset::findAssetNodes(geo, &root, found);
    ASSERT_EQ(found.getSize(), 6u);
    // Expected order: the root's children A then B, then B's child b, then A's child a. A tree
    // node is listed once per matching batch, so a with three batches of geo appears three times.
    Tree<NodeAsset*>* expected[] = {tA, tB, tb, ta, ta, ta};
    for (unsigned i = 0; i < 6; i++)
        EXPECT_EQ(found[i], expected[i]) << i;

    Array<Tree<NodeAsset*>*> byMaterial;
    SceneAsset::findAssetNodes(mat, &root, byMaterial);
    ASSERT_EQ(byMaterial.getSize(), 2u);
    EXPECT_EQ(byMaterial[0], ta);
    EXPECT_EQ(byMaterial[1], ta);

    Array<Tree<NodeAsset*>*> byLight;
    // The start node itself is searched: B is listed once per addLight of the same light.
    SceneAsset::findAssetNodes(light, tB, byLight);
    EXPECT_EQ(byLight.getSize(), 2u);
    // A null root adds nothing and does not throw.
    SceneAsset::findAssetNodes(light, nullptr, byLight);
    EXPECT_EQ(byLight.getSize(), 2u);
}

TEST(SceneAsset, AMillionChildrenNeitherOverflowTheStackNorLeak) {
    const unsigned count = 1000000;
    unsigned before = alive();
    {
        Managed<SceneAsset> scene(SceneAsset::create());
        Managed<LightAsset> light(LightAsset::create());
        Managed<NodeAsset> parent(node("parent"));
        Managed<NodeAsset> child(node("child"));
        child->addLight(light);
        scene->addAsset(parent);
        scene->addAsset(child);
        Tree<NodeAsset*>* root = new Tree<NodeAsset*>();
        Tree<NodeAsset*>* top = root->addChild(parent);
        // Appended through the public links: addChild walks the sibling list.
        Tree<NodeAsset*>* last = top->addChild(child);
        // Each sibling holds child; linking onto last keeps every append constant time.
        for (unsigned i = 1; i < count; i++)
            last = last->nextSibling = new Tree<NodeAsset*>(child);
        // A deep chain as well.
        Tree<NodeAsset*>* deep = top;
        // 100000 levels of tree nodes with null data hang under top, and the search must get
        // through them without running out of stack.
        for (unsigned i = 0; i < 100000; i++)
            deep = deep->addChild(new Tree<NodeAsset*>(nullptr));
        scene->addTree(root);
        Array<Tree<NodeAsset*>*> found;
        // Reserving first keeps the million appends from growing the array again and again.
        found.reserve(count);
        SceneAsset::findAssetNodes(light, root, found);
        // Every sibling holds child, which holds light once, so exactly count tree nodes match;
        // the null-data chain adds none.
        EXPECT_EQ(found.getSize(), count);
    }
    // Nothing the scene, its tree or the nodes made may outlive the scope.
    EXPECT_EQ(alive(), before);
}

TEST(SceneAsset, LightAimedAtItsOwnNodeIsReleased) {
    unsigned before = alive();
    {
        Managed<SceneAsset> scene(SceneAsset::create());
        Managed<LightAsset> light(LightAsset::create());
        Managed<NodeAsset> n(node("lamp"));
        n->addLight(light);
        // The light targets the very node that holds it; the test expects both to be freed when
        // the scope ends anyway.
        light->setTargetNode(n);
        scene->addAsset(light);
        scene->addAsset(n);
    }
    EXPECT_EQ(alive(), before);
}

TEST(SceneAsset, DestructionReleasesTypeByType) {
    unsigned before = alive();
    SceneAsset* scene = SceneAsset::create();
    {
        Managed<NodeAsset> n(node("n"));
        Managed<MaterialAsset> m(MaterialAsset::create());
        scene->addAsset(n);
        scene->addAsset(m);
        // The wrapper's reference and the scene's.
        EXPECT_EQ(n->getRefCount(), 2u);
    }
    // The wrappers are gone by now, so this release must free the node and material the scene last
    // held.
    scene->release();
    EXPECT_EQ(alive(), before);
}
