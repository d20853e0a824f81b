// Draws a model converted by qel-import from an orbiting camera, writes its
// name over it and saves the last frame. Usage: model DIR MODEL.EKB OUT.png
#include <cstdio>
#include <fstream>
#include "qel/graphics/presented_frame.h"
#include "qel/host/image_encoders.h"
#include "qel/render/font.h"
#include "qel/render/scene_renderer.h"
#include "qel/system/system.h"
#include "qel/templates/ref.h"
using namespace QEL;

int main(int argc, char** argv) {
    if (argc != 4) return fprintf(stderr, "Usage: model DIR MODEL.EKB OUT.png\n"), 1;
    try {
        auto system = Ref<System>::adopt(create_system_backend());
        auto context = Ref<Context>::adopt(system->createContext(320, 240));
        std::vector<Ref<FileSystem>> folders; // the union borrows them
        auto files = Ref<FileSystemUnion>::adopt(new FileSystemUnion());
        for (const char* folder : {(const char*)argv[1], QEL_SHADERS, "/usr/share/fonts/truetype/dejavu"})
            files->addFileSystem(folders.emplace_back(Ref<FileSystem>::adopt(system->createFileSystem(folder))));
        Proxy proxy(files, context); // keeps what it loads until it goes
        SceneRenderer renderer(context, &proxy, proxy.getSceneAsset(argv[2]));
        auto font = Ref<Font>::adopt(Font::load(&proxy, "DejaVuSans.ttf;18"));
        vec3 low(-1, -1, -1), high(1, 1, 1); // where the model is, at its animation's start
        renderer.getBounds(low, high);
        vec3 center = (low + high) * 0.5f;
        float radius = (high - low).length() * 0.5f + 1e-3f;
        mat4 view, projection = mat4().perspective(45, 320.0f / 240.0f, radius * 0.1f, radius * 10);
        for (float turn = 0; turn < 0.99f; turn += 0.04f) { // a part of a turn around the model
            vec3 eye = center + vec3(std::sin(turn), 0.6f, std::cos(turn)) * (radius * 2.5f);
            renderer.render(0, view.lookAt(eye, center, vec3(0, 1, 0)), projection);
            font->draw(argv[2], 8, 8, vec4(1, 1, 0.6f, 1));
            context->update();
        }
        PngImage shot{320, 240, 6, 8, false, std::vector<uint8_t>(320 * 240 * 4)}; // RGBA, top row first
        readPresentedFrame(context, shot.rows.data());
        if (!(std::ofstream(argv[3], std::ios::binary) << makePng(shot)).flush()) throw Exception("Can not write");
    } catch (const Exception& e) {
        return fprintf(stderr, "model: %s\n", e.getMessage().getCharString()), 1;
    }
}
