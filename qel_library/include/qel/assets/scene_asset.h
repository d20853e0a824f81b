#ifndef QEL_ASSETS_SCENE_ASSET_H
#define QEL_ASSETS_SCENE_ASSET_H

#include <memory>
#include <unordered_map>
#include <vector>

#include "qel/assets/node_asset.h"
#include "qel/assets/morph.h"
#include "qel/assets/skin.h"
#include "qel/templates/map.h"
#include "qel/templates/small_storage.h"
#include "qel/templates/tree.h"

namespace QEL {

// What a scene file carried after its assets: the EKB extension block
// (docs/ekb-extensions.md) as the loader read it, every record listed by
// tag and payload length, known or not, for tools that show a file's
// make-up. A scene built in code or read without the block has none.
struct SceneFileExtensions {
    struct Record {
        unsigned tag;
        unsigned length;
    };
    bool present = false;
    unsigned version = 0;
    std::vector<Record> records;
};

// A set of node hierarchies plus every asset of a scene, filed by type code
// and id in order of addition. The scene owns the tree structures (which
// hold no references: their nodes are kept alive as assets of the scene)
// and one reference to every asset added to it.
//
// Ids need not be unique. addAsset files only the first asset of a type and
// id, and lookups return that one; a later asset with the same id is still
// retained (not filed) for the scene's whole life, because a tree, a node
// or a light or camera target may point to it.
//
// Traversals and destruction are iterative: a node with a million children
// does not exhaust the stack. Destruction first detaches the target nodes of
// its lights and cameras, so a light aimed at a node that carries it does
// not keep both alive.
class SceneAsset : public Asset {
public:
    static SceneAsset* create();
    String getClassName() const override;
    int getType() const override;

    // The scene takes ownership of the tree; returns its index.
    unsigned addTree(Tree<NodeAsset*>* tree);
    unsigned getTreeCount() const;
    Tree<NodeAsset*>* getTree(unsigned index) const;

    // Returns the index, within its type, of the asset now filed under the
    // asset's id (the earlier one when the id was taken). "asset was NULL".
    unsigned addAsset(Asset* asset);
    // 0 for a type without assets; never throws.
    unsigned getAssetCount(int type) const;
    // "no assets of type T in the scene"; "index out of bounds".
    Asset* getAsset(int type, unsigned index) const;
    // "no assets of type T in the scene"; "no assets of type T match the
    // given id:ID". Exact comparison.
    Asset* getAsset(int type, String id) const;

    // Appends every tree node in and after tree (siblings before children:
    // for roots A, B with children a, b the order is A, B, b, a) whose node
    // uses asset, once per use: lights, cameras, then per batch geometry and
    // material. Compared by identity.
    static void findAssetNodes(Asset* asset, Tree<NodeAsset*>* tree, Array<Tree<NodeAsset*>*>& result);

    // The transform pass: samples the local transform of every node in and
    // after tree at time and stores parent x local as its absolute transform
    // (column vectors, so a child moves and turns in its parent's frame).
    // The nodes at tree's level start from parent; an element without a
    // node passes its parent's matrix on to its children.
    static void updateAbsoluteTransforms(Tree<NodeAsset*>* tree, const mat4& parent, float time);
    // The same over every tree of the scene, from the identity.
    void updateAbsoluteTransforms(float time);
    // How many passes updateAbsoluteTransforms(time) has made: code that
    // keeps copies of the absolute transforms copies them again when this
    // changed.
    unsigned getTransformPassCount() const { return transformPasses; }

    // The axis that points up in the scene's own coordinates, where its file
    // says so; UP_UNKNOWN otherwise, and a viewer then keeps to its default.
    enum UpAxis { UP_UNKNOWN = -1, UP_Y = 0, UP_Z = 1, UP_X = 2 };
    UpAxis getUpAxis() const { return upAxis; }
    void setUpAxis(UpAxis axis) { upAxis = axis; }
    const SceneFileExtensions& getFileExtensions() const { return fileExtensions; }
    void setFileExtensions(const SceneFileExtensions& extensions) { fileExtensions = extensions; }

    // Skinned geometries, one skin each (a later skin of a geometry replaces
    // its earlier one); a skin's geometry and joints must be assets of this
    // scene, which keeps them alive for the skin.
    void addSkin(const Skin& skin);
    const std::vector<Skin>& getSkins() const { return skins; }
    // The skin of a geometry; null for a rigid one.
    const Skin* findSkin(const GeometryAsset* geometry) const;

    // Geometries with morph targets; the scene takes the morph (whose
    // geometry must be an asset of the scene). updateMorphs blends each at
    // its weights at time into its geometry.
    void addMorph(Morph* morph) { morphs.emplace_back(morph); }
    const std::vector<std::unique_ptr<Morph>>& getMorphs() const { return morphs; }
    // The morph of a geometry; null for one without targets.
    Morph* findMorph(const GeometryAsset* geometry) const;
    void updateMorphs(float time);

private:
    // The assets of one type in order of addition, with an index by id so
    // that a scene of many nodes files and finds them in constant time.
    // Ids compare as text up to their first zero byte; the index keeps its
    // own handle on each id's buffer, so filing one copies no text.
    struct IdHash {
        std::size_t operator()(const String& id) const;
    };
    struct IdEqual {
        bool operator()(const String& a, const String& b) const;
    };
    struct TypeShelf {
        int type;
        std::vector<Asset*> ordered;
        std::unordered_map<String, unsigned, IdHash, IdEqual, SmallStorageAllocator<std::pair<const String, unsigned>>>
            byId;
    };

    SceneAsset();
    ~SceneAsset() override;
    TypeShelf* shelfOf(int type) const;

    Array<Tree<NodeAsset*>*> trees;
    // Types in the order they were first added.
    std::vector<TypeShelf*> assets;
    std::vector<Asset*> shadowedAssets;
    UpAxis upAxis = UP_UNKNOWN;
    SceneFileExtensions fileExtensions;
    std::vector<Skin> skins;
    std::vector<std::unique_ptr<Morph>> morphs;
    unsigned transformPasses = 0;
};

} // namespace QEL

#endif
