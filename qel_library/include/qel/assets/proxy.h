#ifndef QEL_ASSETS_PROXY_H
#define QEL_ASSETS_PROXY_H

#include "qel/assets/bitmap2d_asset.h"
#include "qel/assets/loaders/loader.h"
#include "qel/assets/program_asset.h"
#include "qel/assets/texture_asset.h"
#include "qel/graphics/context.h"
#include "qel/system/file_system.h"
#include "qel/templates/array.h"

namespace QEL {

class CameraAsset;
class GeometryAsset;
class LightAsset;
class MaterialAsset;
class NodeAsset;
class SceneAsset;

// Finds, loads and caches assets by (type code, descriptor). Not an Object:
// the application creates it with new and deletes it. The proxy owns one
// reference to every cached asset, loader, its file system and context, and
// releases them all when deleted. Every asset it returns stays owned by the
// proxy: the caller gets a borrowed pointer.
//
// A descriptor ending in "}" carries a search-path list "{p1;p2}" that the
// proxy strips: during that load files are looked up in the proxy's file
// system first, then under each path in order. A list of more than
// MAX_SEARCH_PATHS paths is refused. Other descriptor forms belong to the
// loaders.
class Proxy {
public:
    static const unsigned MAX_SEARCH_PATHS = 16;

    // Both non-null ("fileSystem was NULL", "context was NULL"). Registers
    // the engine's loaders.
    Proxy(FileSystem* fileSystem, Context* context);
    virtual ~Proxy();
    virtual String getClassName() const;

    // Tried after every loader already there.
    void addLoader(Loader* loader);
    // Tried before every loader already there.
    void addPriorityLoader(Loader* loader);

    // The cached asset, or the first loader's result; a failure throws an
    // Exception listing the search paths and every loader's message. With a
    // stream, every loader reads that same stream in turn.
    Asset* getAsset(int type, String descriptor);
    Asset* getAsset(int type, InputStream* stream, String descriptor);
    // Loads name with these search paths, as getAsset loads
    // "name{path;path}" once it has taken the list off; the cache is not
    // asked for name, which the paths may find elsewhere. For loaders whose
    // descriptors carry search paths of their own.
    Asset* getAsset(int type, String name, const Array<String>& searchPaths);
    // Drops the cached asset and loads it again. With release false the old
    // asset stays alive until the proxy is deleted, for whoever still points
    // to it.
    void reloadAsset(int type, String descriptor, bool release);
    void unloadAsset(int type, String descriptor);

    Bitmap2DAsset* getBitmap2DAsset(String descriptor);
    Texture2DAsset* getTexture2DAsset(String descriptor);
    Texture2D* getTexture2D(String descriptor);
    TextAsset* getTextAsset(String descriptor);
    String getString(String descriptor);
    ShaderAsset* getVertexShaderAsset(String descriptor);
    Shader* getVertexShader(String descriptor);
    ShaderAsset* getFragmentShaderAsset(String descriptor);
    Shader* getFragmentShader(String descriptor);
    ProgramAsset* getProgramAsset(String descriptor);
    Program* getProgram(String descriptor);
    TextureCubeAsset* getTextureCubeAsset(String descriptor);
    TextureCube* getTextureCube(String descriptor);
    // No engine loader makes cameras, lights, geometry, materials or nodes on
    // their own (they exist inside scenes); an application loader may.
    CameraAsset* getCameraAsset(String descriptor);
    LightAsset* getLightAsset(String descriptor);
    SceneAsset* getSceneAsset(String descriptor);
    GeometryAsset* getGeometryAsset(String descriptor);
    MaterialAsset* getMaterialAsset(String descriptor);
    NodeAsset* getNodeAsset(String descriptor);

    // Borrowed; what loaders open files and create GPU objects through.
    FileSystem* getFileSystem() const;
    Context* getContext() const;
    void setFileSystem(FileSystem* fileSystem);

    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

private:
    Asset* findCached(int type, String descriptor) const;
    void removeCached(int type, String descriptor, bool release);
    Asset* loadAsset(int type, InputStream* stream, String descriptor, const Array<String>& searchPaths);
    Asset* runLoaders(int type, InputStream* stream, String descriptor, String& messages);

    Array<Loader*> loaders;
    Array<Asset*> oldAssets;
    Array<Asset*> assets;
    FileSystem* fileSystem;
    Context* context;
};

} // namespace QEL

#endif
