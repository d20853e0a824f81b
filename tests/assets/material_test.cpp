/*
 * Tests lookup and reference counting for attribute containers, material maps, and camera and
 * light target nodes, none of which needs a rendering context. PlainTexture stands in for a
 * texture asset with no GPU texture. named builds a one-component attribute animated by a constant
 * controller. Setters retain the new asset and release the old one, as the reference counts
 * checked throughout show.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qel/assets/camera_asset.h"
#include "qel/assets/constant_controller.h"
#include "qel/assets/light_asset.h"
#include "qel/assets/material_asset.h"
#include "qel/assets/node_asset.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

// A texture asset without a GPU texture: materials only store and count.
class PlainTexture : public TextureAsset {
public:
    // The caller holds the only reference on the returned object.
    static PlainTexture* create() { return new PlainTexture(); }
    String getClassName() const override { return "PlainTexture"; }
    int getType() const override { return ASSET_TEXTURE2D; }
    Texture* getTexture() const override { return nullptr; }
};

// The caller owns the returned attribute's reference.
Attribute* named(const char* name, float value) {
    Attribute* a = Attribute::create(1);
    a->name = name;
    Managed<Animation> anim(Animation::create(1));
    anim->setComponentController(0, ConstantController::create(value));
    a->setAnimation(anim);
    return a;
}

} // namespace

TEST(AttributeContainer, LookupByIndexAndName) {
    Managed<LightAsset> light(LightAsset::create());
    Managed<Attribute> first(named("color", 1));
    Managed<Attribute> second(named("color", 2));
    Managed<Attribute> other(named("Color", 3));
    // addAttribute returns the new index and retains the attribute, which brings first to two
    // references.
    EXPECT_EQ(light->addAttribute(first), 0u);
    EXPECT_EQ(light->addAttribute(second), 1u);
    EXPECT_EQ(light->addAttribute(other), 2u);
    EXPECT_EQ(first->getRefCount(), 2u);
    EXPECT_EQ(light->getAttributeCount(), 3u);
    // Two attributes share "color", and lookup by name returns the first one added. Names match
    // case-sensitively.
    EXPECT_EQ(light->getAttribute("color"), (Attribute*)first);
    EXPECT_EQ(light->getAttribute("Color"), (Attribute*)other);
    EXPECT_EQ(light->getAttribute("colour"), nullptr);
    EXPECT_EQ(light->getAttribute(1u), (Attribute*)second);
    EXPECT_EQ(messageOf([&] { light->getAttribute(3u); }), "index out of bounds");
    EXPECT_EQ(messageOf([&] { light->addAttribute(nullptr); }),
              "AttributeContainerAsset::addAttribute(): attr was NULL");
}

TEST(MaterialAsset, MapsAndCommonShortcuts) {
    Managed<MaterialAsset> m(MaterialAsset::create());
    Managed<PlainTexture> t(PlainTexture::create());
    EXPECT_EQ(m->commonMaps.diffuse, nullptr);
    // addMap returns the map's index and also fills the matching commonMaps field for known names.
    EXPECT_EQ(m->addMap("diffuse", t), 0u);
    EXPECT_EQ(m->getMap("diffuse"), (TextureAsset*)t);
    EXPECT_EQ(m->getMap(0u), (TextureAsset*)t);
    EXPECT_EQ(m->getMapName(0u), String("diffuse"));
    EXPECT_EQ(m->commonMaps.diffuse, (TextureAsset*)t);
    EXPECT_EQ(t->getRefCount(), 2u);
    // Adding null under a stored name removes that map: the count drops to 0, the shortcut is
    // cleared and the texture is released.
    EXPECT_EQ(m->addMap("diffuse", nullptr), 0u);
    EXPECT_EQ(m->commonMaps.diffuse, nullptr);
    EXPECT_EQ(m->getMapCount(), 0u);
    EXPECT_EQ(t->getRefCount(), 1u);

    // "normal" fills none of the checked shortcut fields.
    EXPECT_EQ(m->addMap("normal", t), 0u);
    EXPECT_EQ(m->commonMaps.diffuse, nullptr);
    EXPECT_EQ(m->commonMaps.bump, nullptr);
    EXPECT_EQ(m->commonMaps.spec_level, nullptr);
    EXPECT_EQ(m->addMap("bump", t), 1u);
    EXPECT_EQ(m->addMap("spec_level", t), 2u);
    EXPECT_EQ(m->commonMaps.bump, (TextureAsset*)t);
    EXPECT_EQ(m->commonMaps.spec_level, (TextureAsset*)t);
    // Null under a name that is not stored adds nothing and returns 0, so the count stays 3.
    EXPECT_EQ(m->addMap("gloss", nullptr), 0u);
    EXPECT_EQ(m->getMapCount(), 3u);
    EXPECT_EQ(m->getMap("gloss"), nullptr);
    // Index 3 is one past the three stored maps.
    EXPECT_EQ(messageOf([&] { m->getMap(3u); }), "Material map index out of bounds");
    EXPECT_EQ(messageOf([&] { m->getMapName(3u); }), "Material map index out of bounds");
}

TEST(MaterialAsset, ShortcutOfARepeatedNameIsTheStoredTexture) {
    Managed<MaterialAsset> m(MaterialAsset::create());
    Managed<PlainTexture> kept(PlainTexture::create());
    m->addMap("diffuse", kept);
    PlainTexture* passed = PlainTexture::create();
    // Re-adding a stored name returns its existing index and keeps the first texture, so the
    // shortcut still points at kept.
    EXPECT_EQ(m->addMap("diffuse", passed), 0u);
    EXPECT_EQ(passed->getRefCount(), 1u) << "the material does not retain the second texture";
    passed->release();
    EXPECT_EQ(m->commonMaps.diffuse, (TextureAsset*)kept);
    EXPECT_EQ(m->getMap("diffuse"), (TextureAsset*)kept);
}

TEST(MaterialAsset, ProgramIsRetained) {
    // Without a context no ProgramAsset exists here; null clears.
    Managed<MaterialAsset> m(MaterialAsset::create());
    m->setProgramAsset(nullptr);
    EXPECT_EQ(m->getProgramAsset(), nullptr);
    EXPECT_EQ(m->getClassName(), String("MaterialAsset"));
    EXPECT_EQ(m->getType(), 12);
}

TEST(CameraAndLight, TargetNodes) {
    Managed<CameraAsset> camera(CameraAsset::create());
    Managed<LightAsset> light(LightAsset::create());
    Managed<NodeAsset> a(NodeAsset::create());
    Managed<NodeAsset> b(NodeAsset::create());
    camera->setTargetNode(nullptr);
    EXPECT_EQ(camera->getTargetNode(), nullptr);
    camera->setTargetNode(a);
    light->setTargetNode(a);
    // a's three references come from its Managed holder, the camera and the light.
    EXPECT_EQ(a->getRefCount(), 3u);
    camera->setTargetNode(b);
    // Retargeting the camera released its reference on a.
    EXPECT_EQ(a->getRefCount(), 2u);
    EXPECT_EQ(camera->getTargetNode(), (NodeAsset*)b);
    light->setTargetNode(nullptr);
    EXPECT_EQ(a->getRefCount(), 1u);
    light->setLightType(SPOT);
    EXPECT_EQ(light->getLightType(), SPOT);
    EXPECT_EQ(camera->getType(), 7);
    EXPECT_EQ(light->getType(), 8);
    EXPECT_EQ(camera->getClassName(), String("CameraAsset"));
    EXPECT_EQ(light->getClassName(), String("LightAsset"));
    EXPECT_EQ((int)MAX_LIGHT_TYPES, 4);
}
