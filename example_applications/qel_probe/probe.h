#ifndef QEL_PROBE_PROBE_H
#define QEL_PROBE_PROBE_H

#include <nlohmann/json.hpp>

#include <string>

// What the board offers, gathered into one document: "cards" (each DRM
// card with KMS resources), "framebuffer" (/dev/fb0, null if none), "egl"
// and "gles". EGL and GL come from the first card's GBM device, or from
// the offscreen platform (Mesa's surfaceless one, else the first EGL
// device) where no card renders. A part that cannot be read holds an
// "error" string instead; nothing here throws for what a device reports.
nlohmann::json probeBoard();

// The document as lines for a person to read.
std::string describeBoard(const nlohmann::json& board);

// "XR24" for DRM_FORMAT_XRGB8888: the four characters of a fourcc code,
// unprintable ones as '?'.
std::string fourccName(uint32_t code);

#endif
