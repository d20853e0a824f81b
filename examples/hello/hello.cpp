// A textured quad in perspective, drawn once and saved as a PPM image.
// Usage: hello [DATA_DIR [OUTPUT.ppm]]
#include <cstdio>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/presented_frame.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

// Draws one textured quad offscreen and saves it. It loads a texture and a program through a proxy
// over DATA_DIR, fills a vertex buffer and declaration for four corners, and draws once in
// perspective with the quad tilted about the x axis. It then reads the presented frame back as
// RGBA and writes its colour bytes as a binary PPM.
int main(int argc, char** argv) {
    const char* data = argc > 1 ? argv[1] : "data";
    const char* output = argc > 2 ? argv[2] : "hello.ppm";
    try {
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(320, 240));
        Managed<FileSystem> files(system->createFileSystem(data));
        Proxy proxy(files, context); // keeps what it loads until it goes
        Texture2D* texture = proxy.getTexture2D("checker.png");
        Program* program = proxy.getProgram("hello.vert;hello.frag");

        // Four corners counter-clockwise from the bottom left, five floats each; v runs from 1 at
        // the bottom to 0 at the top.
        const float corners[] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0}; // x y z u v
        Managed<Buffer> vertices(context->createFilledBuffer(GL_ARRAY_BUFFER, sizeof corners, 20, corners));
        // The texture coordinates start 12 bytes in, after the three position floats.
        VertexElement elements[] = {{POSITION, GL_FLOAT, 3, 0, 0, false}, {TEXCOORD0, GL_FLOAT, 2, 12, 0, false}};
        Managed<VertexDeclaration> declaration(context->createVertexDeclaration(elements, 2));

        mat4 projection, view, model;
        projection.perspective(60, 320.0f / 240.0f, 0.1f, 10);
        view.lookAt(vec3(0, 0, 2.5f), vec3(0, 0, 0), vec3(0, 1, 0));
        model.rotation(-55, vec3(1, 0, 0));
        glClearColor(0.1f, 0.1f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        context->setProgram(program);
        context->setUniformMatrix("worldViewProjection", projection * view * model);
        context->setUniformSampler("colorMap", texture);
        context->setVertexDeclaration(declaration);
        context->setVertexBuffer(0, vertices);
        context->drawArrays(GL_TRIANGLE_FAN, 0, 2);
        context->update();

        // Four bytes per pixel, since the frame is read back as RGBA.
        std::vector<unsigned char> rgba(context->getWidth() * context->getHeight() * 4);
        readPresentedFrame(context, rgba.data());
        FILE* file = fopen(output, "wb");
        if (!file)
            throw Exception("Can not write the picture");
        fprintf(file, "P6\n%u %u\n255\n", context->getWidth(), context->getHeight());
        // P6 holds three bytes per pixel, so each pixel's alpha byte is skipped.
        for (size_t i = 0; i < rgba.size(); i += 4)
            fwrite(&rgba[i], 1, 3, file);
        fclose(file);
    } catch (const Exception& e) {
        fprintf(stderr, "hello: %s\n", e.getMessage().getCharString());
        return 1;
    }
    return 0;
}
