#ifndef EXAMPLES_OVERLAY_H
#define EXAMPLES_OVERLAY_H

// The programs' heads-up display: a panel in the frame's top-left corner
// with lines of text drawn by the engine's Font and, where frame timing is
// given, a graph of the last frame intervals as plain quads.
//
// The overlay adds a reference to the context and releases it when it goes.
// It loads DejaVu Sans from the system's font folder; the constructor throws
// Exception where that font is not installed.

#include <string>
#include <vector>

#include "qel/graphics/frame_timing.h"
#include "qel/render/font.h"
#include "qel/system/system.h"

class Overlay {
public:
    static const char* const FONT_FOLDER;

    Overlay(QEL::System* system, QEL::Context* context, unsigned pixelSize = 14);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Draws the panel over the frame: the lines, then the interval graph
    // where timing is not null. Leaves depth testing and blending as it
    // found them.
    void drawPanel(const std::vector<std::string>& lines, const QEL::FrameTiming* timing);

    // "59.8 fps  16.7 ms" over the last frames the timing keeps; "- fps"
    // before two frames are kept or where timing is null.
    static std::string rateLine(const QEL::FrameTiming* timing);

private:
    void addRect(float x, float y, float w, float h, const QEL::vec4& color);
    void drawRects();
    void releaseAll();

    QEL::Context* context;
    QEL::FileSystem* fonts = nullptr;
    QEL::Proxy* proxy = nullptr;
    QEL::Font* font = nullptr;
    QEL::Program* program = nullptr;
    QEL::VertexDeclaration* declaration = nullptr;
    QEL::Buffer* vertices = nullptr;
    std::vector<float> rects; // x, y, r, g, b, a per vertex
};

#endif
