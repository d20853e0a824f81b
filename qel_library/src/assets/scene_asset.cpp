/*
 * SceneAsset owns node trees and a catalogue of assets grouped into one shelf per type code. Each
 * shelf lists its assets in insertion order and also maps ids to positions in that list. An id
 * that is already filed keeps its first asset, and a different asset added under it is only held
 * alive on the shadowed list. updateAbsoluteTransforms walks every tree from the identity,
 * multiplying each parent matrix by the node's sampled local transform. Skins and morphs are found
 * by their geometry pointer.
 */
#include "qel/assets/scene_asset.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "qel/exceptions/exception.h"

namespace QEL {

SceneAsset::SceneAsset() {}

namespace {

// Clears the target node of a light or camera; every other asset type returns at once.
void detachTarget(Asset* asset) {
    // The type code first: a cast per node of a large scene is what this
    // loop would cost otherwise.
    const int type = asset->getType();
    if (type != ASSET_LIGHT && type != ASSET_CAMERA)
        return;
    if (LightAsset* light = dynamic_cast<LightAsset*>(asset))
        light->setTargetNode(nullptr);
    else if (CameraAsset* camera = dynamic_cast<CameraAsset*>(asset))
        camera->setTargetNode(nullptr);
}

} // namespace

// Targets are cleared on every asset in a complete first pass, before any release, so that no
// light or camera still has a target set while assets are being released.
SceneAsset::~SceneAsset() {
    for (TypeShelf* shelf : assets)
        for (Asset* a : shelf->ordered)
            detachTarget(a);
    for (Asset* a : shadowedAssets)
        detachTarget(a);

    for (TypeShelf* shelf : assets) {
        for (Asset* a : shelf->ordered)
            a->release();
        delete shelf;
    }
    for (Asset* a : shadowedAssets)
        a->release();
    // Trees are deleted rather than released: addTree takes them over without taking a reference.
    for (unsigned i = 0; i < trees.getSize(); i++)
        delete trees[i];
}

SceneAsset* SceneAsset::create() { return new SceneAsset(); }

String SceneAsset::getClassName() const { return "SceneAsset"; }

int SceneAsset::getType() const { return ASSET_SCENE; }

unsigned SceneAsset::addTree(Tree<NodeAsset*>* tree) { return trees.add(tree); }

unsigned SceneAsset::getTreeCount() const { return trees.getSize(); }

Tree<NodeAsset*>* SceneAsset::getTree(unsigned index) const { return trees[index]; }

// A linear scan over the shelves, which is cheap because there is only one shelf per distinct type
// code.
SceneAsset::TypeShelf* SceneAsset::shelfOf(int type) const {
    for (TypeShelf* shelf : assets)
        if (shelf->type == type)
            return shelf;
    return nullptr;
}

// The final fold mixes the high 32 bits into the low ones, so a 32-bit size_t still gets the
// benefit of the upper half of the hash.
std::size_t SceneAsset::IdHash::operator()(const String& id) const {
    // FNV-1a: ids are short and alike ("n0_17"), which it spreads well.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(id.getCharString()); *c; c++)
        h = (h ^ *c) * 1099511628211ull;
    return (std::size_t)(h ^ h >> 32);
}

// Compares as C strings, matching the hash, which also stops at the first NUL.
bool SceneAsset::IdEqual::operator()(const String& a, const String& b) const {
    return std::strcmp(a.getCharString(), b.getCharString()) == 0;
}

// Returns the asset's index within its type's shelf, which is the index getAsset(type, index)
// accepts.
unsigned SceneAsset::addAsset(Asset* asset) {
    if (!asset)
        throw Exception("asset was NULL");
    const int type = asset->getType();
    TypeShelf* shelf = shelfOf(type);
    if (!shelf) {
        shelf = new TypeShelf{type, {}, {}};
        assets.push_back(shelf);
    }
    // One lookup that files the id when it is new.
    const unsigned index = (unsigned)shelf->ordered.size();
    auto filed = shelf->byId.emplace(asset->id, index);
    // For a duplicate id the existing index is returned. For example, A added with id "n0" gets 0;
    // adding B with id "n0" also returns 0, while B goes to shadowedAssets and cannot be reached
    // by lookup. Adding A itself again changes nothing.
    if (!filed.second) {
        if (shelf->ordered[filed.first->second] != asset) {
            shadowedAssets.push_back(asset);
            asset->addRef();
        }
        return filed.first->second;
    }
    // If push_back throws, the id is removed again so that byId never names a position past the
    // end of ordered.
    try {
        shelf->ordered.push_back(asset);
    } catch (...) {
        shelf->byId.erase(filed.first);
        throw;
    }
    // The reference is taken only after both the list and the map hold the asset.
    asset->addRef();
    return index;
}

// Keeps one skin per geometry; a later skin for the same geometry replaces the earlier one.
void SceneAsset::addSkin(const Skin& skin) {
    for (Skin& known : skins)
        if (known.geometry == skin.geometry) {
            known = skin;
            return;
        }
    skins.push_back(skin);
}

void SceneAsset::updateMorphs(float time) {
    for (const std::unique_ptr<Morph>& morph : morphs)
        morph->apply(time);
}

Morph* SceneAsset::findMorph(const GeometryAsset* geometry) const {
    for (const std::unique_ptr<Morph>& morph : morphs)
        if (morph->getGeometry() == geometry)
            return morph.get();
    return nullptr;
}

const Skin* SceneAsset::findSkin(const GeometryAsset* geometry) const {
    for (const Skin& skin : skins)
        if (skin.geometry == geometry)
            return &skin;
    return nullptr;
}

// An unknown type counts as 0 here, whereas both getAsset overloads throw for it.
unsigned SceneAsset::getAssetCount(int type) const {
    TypeShelf* shelf = shelfOf(type);
    return shelf ? (unsigned)shelf->ordered.size() : 0;
}

Asset* SceneAsset::getAsset(int type, unsigned index) const {
    TypeShelf* shelf = shelfOf(type);
    if (!shelf)
        throw Exception("no assets of type " + Asset::textOfType(type) + " in the scene");
    if (index >= shelf->ordered.size())
        throw Exception("index out of bounds");
    return shelf->ordered[index];
}

Asset* SceneAsset::getAsset(int type, String id) const {
    TypeShelf* shelf = shelfOf(type);
    if (!shelf)
        throw Exception("no assets of type " + Asset::textOfType(type) + " in the scene");
    auto found = shelf->byId.find(id);
    if (found == shelf->byId.end())
        throw Exception("no assets of type " + Asset::textOfType(type) + " match the given id:" + id);
    return shelf->ordered[found->second];
}

// Visits a node, then its children, then its following siblings. A tree node is added once for
// each light, camera, geometry or material slot that holds the asset, so the same node can appear
// more than once.
void SceneAsset::findAssetNodes(Asset* asset, Tree<NodeAsset*>* tree, Array<Tree<NodeAsset*>*>& result) {
    // An explicit stack in place of recursing into sibling, then child:
    // pushing the child below the sibling visits in the same order.
    std::vector<Tree<NodeAsset*>*> pending;
    if (tree)
        pending.push_back(tree);
    while (!pending.empty()) {
        Tree<NodeAsset*>* t = pending.back();
        pending.pop_back();
        NodeAsset* node = t->getData();
        if (node) {
            for (unsigned i = 0; i < node->getLightCount(); i++)
                if (node->getLight(i) == asset)
                    result.add(t);
            for (unsigned i = 0; i < node->getCameraCount(); i++)
                if (node->getCamera(i) == asset)
                    result.add(t);
            for (unsigned i = 0; i < node->getBatchCount(); i++) {
                Batch b = node->getBatch(i);
                if (b.geometry == asset)
                    result.add(t);
                if (b.material == asset)
                    result.add(t);
            }
        }
        if (t->firstChild)
            pending.push_back(t->firstChild);
        if (t->nextSibling)
            pending.push_back(t->nextSibling);
    }
}

// A tree node with no data passes its parent's matrix on to its children unchanged.
void SceneAsset::updateAbsoluteTransforms(Tree<NodeAsset*>* tree, const mat4& parent, float time) {
    // Each pending element carries the matrix of its parent. The list keeps
    // its storage from pass to pass, so a frame's pass allocates nothing; no
    // step of a pass starts another one.
    static thread_local std::vector<std::pair<Tree<NodeAsset*>*, mat4>> pending;
    pending.clear();
    if (tree)
        pending.emplace_back(tree, parent);
    while (!pending.empty()) {
        Tree<NodeAsset*>* t = pending.back().first;
        // The pair is copied before pop_back, because removing it would invalidate a reference
        // into the vector.
        mat4 above = pending.back().second;
        pending.pop_back();
        // A sibling receives the matrix as it was before this node's local transform was applied;
        // only the first child gets the product.
        if (t->nextSibling)
            pending.emplace_back(t->nextSibling, above);
        if (NodeAsset* node = t->getData()) {
            above = above * node->sampleLocalTransform(time);
            node->setAbsoluteTransform(above);
        }
        if (t->firstChild)
            pending.emplace_back(t->firstChild, above);
    }
}

// Every tree starts from the identity. transformPasses goes up once per full update, not once per
// tree.
void SceneAsset::updateAbsoluteTransforms(float time) {
    mat4 identity;
    identity.identity();
    for (unsigned i = 0; i < trees.getSize(); i++)
        updateAbsoluteTransforms(trees[i], identity, time);
    transformPasses++;
}

} // namespace QEL
