// ekb-inspect FILE [--search PATH...]
//
// Loads an EKB scene through the headless backend's real context and the
// asset proxy, and prints its canonical description (scene_description.h).
// Files the scene names are looked up beside FILE, then under each search
// path, taken relative to FILE's directory. On failure prints the proxy's
// report and exits 1.

#include <cstdio>
#include <cstring>
#include <string>

#include "qel/assets/proxy.h"
#include "qel/system/file_system.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "scene_description.h"

using namespace QEL;

static int usage() {
    std::fprintf(stderr, "usage: ekb-inspect FILE [--search PATH...]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-')
        return usage();
    std::string file = argv[1];
    std::string paths;
    int i = 2;
    if (i < argc) {
        if (std::strcmp(argv[i], "--search") != 0 || i + 1 >= argc)
            return usage();
        for (i++; i < argc; i++)
            paths += (paths.empty() ? "" : ";") + std::string(argv[i]);
    }
    size_t slash = file.rfind('/');
    std::string directory = slash == std::string::npos ? "" : file.substr(0, slash);
    std::string descriptor = slash == std::string::npos ? file : file.substr(slash + 1);
    if (!paths.empty())
        descriptor += "{" + paths + "}";

    try {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(16, 16, 0));
        Managed<FileSystem> fileSystem(system->createFileSystem(directory.c_str()));
        Proxy* proxy = new Proxy(fileSystem, context);
        int status = 0;
        try {
            std::fputs(describeScene(proxy->getSceneAsset(descriptor.c_str())).c_str(), stdout);
        } catch (const Exception& e) {
            std::fputs(e.getMessage().getCharString(), stdout);
            status = 1;
        }
        delete proxy;
        return status;
    } catch (const Exception& e) {
        std::printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
}
