#include "qel/assets/proxy.h"

#include "assets/descriptor.h"
#include "qel/assets/loaders/ekb_loader.h"
#include "qel/assets/loaders/etc_loader.h"
#include "qel/assets/loaders/jpeg_loader.h"
#include "qel/assets/loaders/png_loader.h"
#include "qel/assets/loaders/program_loader.h"
#include "qel/assets/loaders/shader_loader.h"
#include "qel/assets/loaders/text_loader.h"
#include "qel/assets/loaders/texture_loader.h"
#include "qel/assets/scene_asset.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/gl_check.h"

namespace QEL {

static void registerLoader(Proxy* proxy, Loader* loader) {
    try {
        proxy->addLoader(loader);
    } catch (...) {
        loader->release();
        throw;
    }
    loader->release();
}

Proxy::Proxy(FileSystem* fs, Context* ctx) : fileSystem(nullptr), context(nullptr) {
    if (!fs)
        throw Exception("fileSystem was NULL");
    if (!ctx)
        throw Exception("context was NULL");
    fs->addRef();
    fileSystem = fs;
    ctx->addRef();
    context = ctx;
    // The decoders in the order they are offered a bitmap: JPEG and PNG give
    // up quietly on foreign data, ETC1 last because it throws on it.
    registerLoader(this, JPEGBitmap2DLoader::create());
    registerLoader(this, PNGBitmap2DLoader::create());
    registerLoader(this, ETCBitmap2DLoader::create());
    registerLoader(this, Texture2DLoader::create());
    registerLoader(this, TextLoader::create());
    registerLoader(this, ShaderLoader::create());
    registerLoader(this, ProgramLoader::create());
    registerLoader(this, EKBLoader::create());
}

Proxy::~Proxy() {
    for (unsigned i = 0; i < loaders.getSize(); i++)
        loaders[i]->release();
    for (unsigned i = 0; i < assets.getSize(); i++)
        assets[i]->release();
    for (unsigned i = 0; i < oldAssets.getSize(); i++)
        oldAssets[i]->release();
    context->release();
    fileSystem->release();
    // Reported rather than thrown: everything is released by now, and a
    // destructor must not throw.
    reportGLError("~Proxy", "qel_library/src/assets/proxy", 37);
}

String Proxy::getClassName() const { return "Proxy"; }

void Proxy::addLoader(Loader* loader) {
    if (!loader)
        throw Exception("loader was NULL");
    loaders.add(loader);
    loader->addRef();
}

void Proxy::addPriorityLoader(Loader* loader) {
    if (!loader)
        throw Exception("loader was NULL");
    if (loaders.getSize() == 0)
        loaders.add(loader);
    else
        loaders.add(0, loader);
    loader->addRef();
}

Asset* Proxy::findCached(int type, String descriptor) const {
    for (unsigned i = 0; i < assets.getSize(); i++)
        if (assets[i]->getType() == type && assets[i]->descriptor == descriptor)
            return assets[i];
    return nullptr;
}

void Proxy::removeCached(int type, String descriptor, bool release) {
    for (unsigned i = 0; i < assets.getSize();) {
        Asset* asset = assets[i];
        if (asset->getType() == type && asset->descriptor == descriptor) {
            assets.removeAt(i);
            if (release)
                asset->release();
            else
                oldAssets.add(asset);
        } else {
            i++;
        }
    }
}

Asset* Proxy::runLoaders(int type, InputStream* stream, String descriptor, String& messages) {
    for (unsigned i = 0; i < loaders.getSize(); i++) {
        Loader* loader = loaders[i];
        if (!loader->canLoad(type))
            continue;
        messages += "  " + loader->getClassName() + ": ";
        try {
            Asset* asset = stream ? loader->loadAsset(type, stream, this) : loader->loadAsset(type, descriptor, this);
            if (asset)
                return asset;
            messages += "Can't load asset\n";
        } catch (const Exception& e) {
            messages += e.getMessage() + "\n";
        }
    }
    return nullptr;
}

namespace {

// While it lives, the proxy's file system is a union of the file system it
// had and that one's subsets under the search paths, in order; every loader
// and every nested request of the load opens its files there. The union and
// the subsets borrow the file system they were made from.
class SearchScope {
public:
    SearchScope(FileSystem*& proxyFileSystem, const Array<String>& paths)
        : installed(proxyFileSystem), original(proxyFileSystem) {
        if (paths.getSize() == 0)
            return;
        search = new FileSystemUnion();
        try {
            search->addFileSystem(original);
            for (unsigned i = 0; i < paths.getSize(); i++) {
                subsets.add(original->createSubsetFileSystem(paths[i]));
                search->addFileSystem(subsets[i]);
            }
        } catch (...) {
            releaseSearch();
            throw;
        }
        // The proxy's reference, apart from the scope's own.
        search->addRef();
        installed = search;
    }
    ~SearchScope() {
        if (!search)
            return;
        if (installed == search) {
            installed = original;
            search->release();
        } else {
            // A loader installed a file system of its own; the proxy keeps it.
            original->release();
        }
        releaseSearch();
    }
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;

private:
    void releaseSearch() {
        search->release();
        for (unsigned i = 0; i < subsets.getSize(); i++)
            subsets[i]->release();
    }

    FileSystem*& installed;
    FileSystem* original;
    FileSystemUnion* search = nullptr;
    Array<FileSystem*> subsets;
};

String failureReport(int type, String descriptor, const Array<String>& searchPaths, String messages) {
    String typeText = Asset::textOfType(type);
    String report = "Proxy could not load the " + typeText + " asset: '" + descriptor + "'\n";
    if (searchPaths.getSize() > 0) {
        report += "Searched paths: \n";
        for (unsigned i = 0; i < searchPaths.getSize(); i++)
            report += "  " + searchPaths[i] + "\n";
    }
    report += "\n" + typeText + " loader messages:\n";
    report += messages;
    return report;
}

} // namespace

Asset* Proxy::getAsset(int type, String descriptor) { return getAsset(type, nullptr, descriptor); }

// The cache answers for the descriptor as requested, search paths and all.
Asset* Proxy::getAsset(int type, InputStream* stream, String descriptor) {
    if (Asset* cached = findCached(type, descriptor))
        return cached;
    SearchDescriptor parsed = parseSearchPaths(descriptor);
    return loadAsset(type, stream, parsed.name, parsed.searchPaths);
}

Asset* Proxy::getAsset(int type, String name, const Array<String>& searchPaths) {
    return loadAsset(type, nullptr, name, searchPaths);
}

Asset* Proxy::loadAsset(int type, InputStream* stream, String descriptor, const Array<String>& searchPaths) {
    // A nested request searches every path of its list under every path of
    // the enclosing one; the cap keeps a lookup to a few thousand tries
    // however the lists of a descriptor and a scene file combine.
    if (searchPaths.getSize() > MAX_SEARCH_PATHS)
        throw Exception("Invalid asset descriptor: more than " + String((int)MAX_SEARCH_PATHS) + " search paths");

    String messages;
    Asset* asset;
    {
        SearchScope scope(fileSystem, searchPaths);
        asset = runLoaders(type, stream, descriptor, messages);
    }
    if (!asset)
        throw Exception(failureReport(type, descriptor, searchPaths, messages));
    // A loader may return what it got from this proxy by a nested request.
    if (assets.indexOf(asset) == -1) {
        asset->descriptor = descriptor;
        assets.add(asset);
    }
    return asset;
}

void Proxy::reloadAsset(int type, String descriptor, bool release) {
    removeCached(type, descriptor, release);
    getAsset(type, descriptor);
}

void Proxy::unloadAsset(int type, String descriptor) { removeCached(type, descriptor, true); }

// The typed getters check the class, since a loader of the application may
// return any asset for a type.
template <class T> static T* typed(Asset* asset, int type, String descriptor) {
    T* result = dynamic_cast<T*>(asset);
    if (!result)
        throw Exception("Proxy: the " + Asset::textOfType(type) + " asset '" + descriptor + "' is a " +
                        asset->getClassName());
    return result;
}

Bitmap2DAsset* Proxy::getBitmap2DAsset(String d) {
    return typed<Bitmap2DAsset>(getAsset(ASSET_BITMAP2D, d), ASSET_BITMAP2D, d);
}

Texture2DAsset* Proxy::getTexture2DAsset(String d) {
    return typed<Texture2DAsset>(getAsset(ASSET_TEXTURE2D, d), ASSET_TEXTURE2D, d);
}

Texture2D* Proxy::getTexture2D(String d) { return getTexture2DAsset(d)->getTexture2D(); }

TextAsset* Proxy::getTextAsset(String d) { return typed<TextAsset>(getAsset(ASSET_TEXT, d), ASSET_TEXT, d); }

String Proxy::getString(String d) { return getTextAsset(d)->getString(); }

ShaderAsset* Proxy::getVertexShaderAsset(String d) {
    return typed<ShaderAsset>(getAsset(ASSET_VERTEX_SHADER, d), ASSET_VERTEX_SHADER, d);
}

Shader* Proxy::getVertexShader(String d) { return getVertexShaderAsset(d)->getShader(); }

ShaderAsset* Proxy::getFragmentShaderAsset(String d) {
    return typed<ShaderAsset>(getAsset(ASSET_FRAGMENT_SHADER, d), ASSET_FRAGMENT_SHADER, d);
}

Shader* Proxy::getFragmentShader(String d) { return getFragmentShaderAsset(d)->getShader(); }

ProgramAsset* Proxy::getProgramAsset(String d) {
    return typed<ProgramAsset>(getAsset(ASSET_PROGRAM, d), ASSET_PROGRAM, d);
}

Program* Proxy::getProgram(String d) { return getProgramAsset(d)->getProgram(); }

TextureCubeAsset* Proxy::getTextureCubeAsset(String d) {
    return typed<TextureCubeAsset>(getAsset(ASSET_TEXTURE_CUBE, d), ASSET_TEXTURE_CUBE, d);
}

TextureCube* Proxy::getTextureCube(String d) { return getTextureCubeAsset(d)->getTextureCube(); }

CameraAsset* Proxy::getCameraAsset(String d) {
    return typed<CameraAsset>(getAsset(ASSET_CAMERA, d), ASSET_CAMERA, d);
}

LightAsset* Proxy::getLightAsset(String d) { return typed<LightAsset>(getAsset(ASSET_LIGHT, d), ASSET_LIGHT, d); }

SceneAsset* Proxy::getSceneAsset(String d) { return typed<SceneAsset>(getAsset(ASSET_SCENE, d), ASSET_SCENE, d); }

GeometryAsset* Proxy::getGeometryAsset(String d) {
    return typed<GeometryAsset>(getAsset(ASSET_GEOMETRY, d), ASSET_GEOMETRY, d);
}

MaterialAsset* Proxy::getMaterialAsset(String d) {
    return typed<MaterialAsset>(getAsset(ASSET_MATERIAL, d), ASSET_MATERIAL, d);
}

NodeAsset* Proxy::getNodeAsset(String d) { return typed<NodeAsset>(getAsset(ASSET_NODE, d), ASSET_NODE, d); }

FileSystem* Proxy::getFileSystem() const { return fileSystem; }

Context* Proxy::getContext() const { return context; }

void Proxy::setFileSystem(FileSystem* fs) {
    if (fs)
        fs->addRef();
    if (fileSystem)
        fileSystem->release();
    fileSystem = fs;
}

} // namespace QEL
