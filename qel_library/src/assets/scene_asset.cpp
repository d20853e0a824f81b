#include "qel/assets/scene_asset.h"

#include <vector>

#include "qel/exceptions/exception.h"

namespace QEL {

SceneAsset::SceneAsset() {}

namespace {

void detachTarget(Asset* asset) {
    if (asset->getType() == ASSET_LIGHT)
        static_cast<LightAsset*>(asset)->setTargetNode(nullptr);
    else if (asset->getType() == ASSET_CAMERA)
        static_cast<CameraAsset*>(asset)->setTargetNode(nullptr);
}

} // namespace

SceneAsset::~SceneAsset() {
    for (unsigned t = 0; t < assets.getSize(); t++) {
        Map<String, Asset*>* byId = assets.getValue(t);
        for (unsigned i = 0; i < byId->getSize(); i++)
            detachTarget(byId->getValue(i));
    }
    for (Asset* a : shadowedAssets)
        detachTarget(a);

    for (unsigned t = 0; t < assets.getSize(); t++) {
        Map<String, Asset*>* byId = assets.getValue(t);
        for (unsigned i = 0; i < byId->getSize(); i++)
            byId->getValue(i)->release();
        delete byId;
    }
    for (Asset* a : shadowedAssets)
        a->release();
    for (unsigned i = 0; i < trees.getSize(); i++)
        delete trees[i];
}

SceneAsset* SceneAsset::create() { return new SceneAsset(); }

String SceneAsset::getClassName() const { return "SceneAsset"; }

int SceneAsset::getType() const { return ASSET_SCENE; }

unsigned SceneAsset::addTree(Tree<NodeAsset*>* tree) { return trees.add(tree); }

unsigned SceneAsset::getTreeCount() const { return trees.getSize(); }

Tree<NodeAsset*>* SceneAsset::getTree(unsigned index) const { return trees[index]; }

Map<String, Asset*>* SceneAsset::mapOf(int type) const {
    int i = assets.indexOf(type);
    return i == -1 ? nullptr : assets.getValue((unsigned)i);
}

unsigned SceneAsset::addAsset(Asset* asset) {
    if (!asset)
        throw Exception("asset was NULL");
    const int type = asset->getType();
    Map<String, Asset*>* byId = mapOf(type);
    if (!byId) {
        byId = new Map<String, Asset*>();
        assets.add(type, byId);
    }
    int existing = byId->indexOf(asset->id);
    if (existing != -1) {
        if (byId->getValue((unsigned)existing) != asset) {
            shadowedAssets.push_back(asset);
            asset->addRef();
        }
        return (unsigned)existing;
    }
    unsigned index = byId->add(asset->id, asset);
    asset->addRef();
    return index;
}

unsigned SceneAsset::getAssetCount(int type) const {
    Map<String, Asset*>* byId = mapOf(type);
    return byId ? byId->getSize() : 0;
}

Asset* SceneAsset::getAsset(int type, unsigned index) const {
    Map<String, Asset*>* byId = mapOf(type);
    if (!byId)
        throw Exception("no assets of type " + Asset::textOfType(type) + " in the scene");
    if (index >= byId->getSize())
        throw Exception("index out of bounds");
    return byId->getValue(index);
}

Asset* SceneAsset::getAsset(int type, String id) const {
    Map<String, Asset*>* byId = mapOf(type);
    if (!byId)
        throw Exception("no assets of type " + Asset::textOfType(type) + " in the scene");
    int i = byId->indexOf(id);
    if (i == -1)
        throw Exception("no assets of type " + Asset::textOfType(type) + " match the given id:" + id);
    return byId->getValue((unsigned)i);
}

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

} // namespace QEL
