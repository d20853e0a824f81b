/*
 * Gathers a board's display capabilities into one JSON object and turns that object into readable
 * text. probeBoard opens each /dev/dri/card0 to card15 it can and fills a card entry from the DRM
 * version, caps, connectors, CRTCs and planes. It then reads /dev/fb0 through fbdev ioctls and
 * probes EGL on the first platform that initialises: GBM on one of those cards, then surfaceless,
 * then device. Failures become "error" members rather than exceptions. describeBoard tests for
 * those members to choose what to print, so both sides must keep the same key names.
 */
#include "probe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <fcntl.h>
#include <gbm.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

using nlohmann::json;

// DRM format codes pack four characters low byte first. Unprintable bytes become '?' and trailing
// spaces are dropped, so 0x20203852 gives 'R','8',' ',' ' and then "R8".
std::string fourccName(uint32_t code) {
    std::string name;
    for (int i = 0; i < 4; i++) {
        char c = (char)((code >> (8 * i)) & 0xff);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

namespace {

// Whitespace split of a query string. A null pointer gives an empty list, since glGetString and
// eglQueryString return null on failure.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> list;
    std::istringstream in(text ? text : "");
    std::string word;
    while (in >> word)
        list.push_back(word);
    return list;
}

// The enum names of a property's set bits (bitmask) or value (enum).
std::vector<std::string> enumNames(drmModePropertyRes* property, uint64_t value, bool bitmask) {
    // For a bitmask, each enum value is a bit index, and indexes of 64 or more are skipped because
    // shifting by them is undefined. Value 0b101 with enums at bits 0 and 2 yields both names.
    std::vector<std::string> names;
    for (int i = 0; i < property->count_enums; i++) {
        uint64_t v = property->enums[i].value;
        if (bitmask ? (v < 64 && (value & (1ull << v))) : v == value)
            names.push_back(property->enums[i].name);
    }
    return names;
}

// A failed lookup still yields an entry with the id and errno text, so the list keeps one entry
// per connector id.
json probeConnector(int fd, uint32_t id) {
    drmModeConnector* connector = drmModeGetConnector(fd, id);
    if (!connector)
        return json{{"id", id}, {"error", strerror(errno)}};
    // The type name and the per-type index are joined with a hyphen. A null type name falls back
    // to "Unknown".
    const char* type = drmModeGetConnectorTypeName(connector->connector_type);
    const char* state = connector->connection == DRM_MODE_CONNECTED      ? "connected"
                        : connector->connection == DRM_MODE_DISCONNECTED ? "disconnected"
                                                                         : "unknown";
    json modes = json::array();
    for (int i = 0; i < connector->count_modes; i++) {
        const drmModeModeInfo& mode = connector->modes[i];
        // The fixed-size mode name need not be terminated, so strnlen bounds it to the array.
        modes.push_back({{"name", std::string(mode.name, strnlen(mode.name, sizeof mode.name))},
                         {"width", mode.hdisplay},
                         {"height", mode.vdisplay},
                         {"refresh", mode.vrefresh},
                         {"preferred", (mode.type & DRM_MODE_TYPE_PREFERRED) != 0}});
    }
    json result = {{"id", id},
                   {"name", std::string(type ? type : "Unknown") + "-" + std::to_string(connector->connector_type_id)},
                   {"state", state},
                   {"widthMm", connector->mmWidth},
                   {"heightMm", connector->mmHeight},
                   {"modes", modes}};
    // Every field is copied into the JSON before the connector is freed.
    drmModeFreeConnector(connector);
    return result;
}

// possible_crtcs is a bitmask over CRTC positions in the card's resource list, so crtcs must keep
// that order. Mask 0b110 with ids [40,41,42] gives [41,42]. Only the first 32 positions fit the
// mask.
json probePlane(int fd, uint32_t id, const std::vector<uint32_t>& crtcs) {
    drmModePlane* plane = drmModeGetPlane(fd, id);
    if (!plane)
        return json{{"id", id}, {"error", strerror(errno)}};
    json formats = json::array();
    for (uint32_t i = 0; i < plane->count_formats; i++)
        formats.push_back(fourccName(plane->formats[i]));
    json possible = json::array();
    for (size_t i = 0; i < crtcs.size() && i < 32; i++)
        if (plane->possible_crtcs & (1u << i))
            possible.push_back(crtcs[i]);
    // The defaults stand when the plane has no such property; describeBoard prints a null rotation
    // as "none".
    json result = {{"id", id}, {"type", "unknown"}, {"formats", formats}, {"crtcs", possible}, {"rotation", nullptr}};
    // The plane is freed here because the property loop only needs its id.
    drmModeFreePlane(plane);
    drmModeObjectProperties* properties = drmModeObjectGetProperties(fd, id, DRM_MODE_OBJECT_PLANE);
    for (uint32_t i = 0; properties && i < properties->count_props; i++) {
        drmModePropertyRes* property = drmModeGetProperty(fd, properties->props[i]);
        if (!property)
            continue;
        if (strcmp(property->name, "type") == 0) {
            // type is an enum property, so only the name equal to the current value matches.
            std::vector<std::string> names = enumNames(property, properties->prop_values[i], false);
            if (!names.empty())
                result["type"] = names[0];
        } else if (strcmp(property->name, "rotation") == 0) {
            // The values it takes: every bit it names.
            result["rotation"] = enumNames(property, ~0ull, true);
        }
        drmModeFreeProperty(property);
    }
    drmModeFreeObjectProperties(properties);
    return result;
}

// Sets the ATOMIC client cap and records whether it was accepted. It enables universal planes so
// the plane list also holds primary and cursor planes, and reads two driver caps. A card without
// KMS resources stops after these with an error member.
json probeCard(int fd, const std::string& path) {
    json card = {{"path", path}};
    drmVersion* version = drmGetVersion(fd);
    if (version) {
        card["driver"] = std::string(version->name, (size_t)version->name_len);
        card["description"] = std::string(version->desc, (size_t)version->desc_len);
        card["version"] = std::to_string(version->version_major) + "." + std::to_string(version->version_minor) +
                          "." + std::to_string(version->version_patchlevel);
        drmFreeVersion(version);
    }
    uint64_t value = 0;
    card["atomic"] = drmSetClientCap(fd, DRM_CLIENT_CAP_ATOMIC, 1) == 0;
    drmSetClientCap(fd, DRM_CLIENT_CAP_UNIVERSAL_PLANES, 1);
    // The && stops before value is read when drmGetCap fails, so a value left from the previous
    // cap is never used.
    card["asyncPageFlip"] = drmGetCap(fd, DRM_CAP_ASYNC_PAGE_FLIP, &value) == 0 && value != 0;
    card["dumbBuffers"] = drmGetCap(fd, DRM_CAP_DUMB_BUFFER, &value) == 0 && value != 0;

    drmModeRes* resources = drmModeGetResources(fd);
    if (!resources) {
        card["error"] = "no KMS resources (a render-only card)";
        return card;
    }
    // The ids are copied because probePlane needs them after drmModeFreeResources below.
    std::vector<uint32_t> crtcIds(resources->crtcs, resources->crtcs + resources->count_crtcs);
    json connectors = json::array(), crtcs = json::array(), planes = json::array();
    for (int i = 0; i < resources->count_connectors; i++)
        connectors.push_back(probeConnector(fd, resources->connectors[i]));
    for (uint32_t id : crtcIds) {
        drmModeCrtc* crtc = drmModeGetCrtc(fd, id);
        json entry = {{"id", id}, {"active", false}};
        // Only a CRTC with a valid mode reports a size. A failed lookup gets the same inactive
        // entry as an idle CRTC.
        if (crtc && crtc->mode_valid)
            entry = {{"id", id},
                     {"active", true},
                     {"width", crtc->mode.hdisplay},
                     {"height", crtc->mode.vdisplay},
                     {"refresh", crtc->mode.vrefresh},
                     {"framebuffer", crtc->buffer_id}};
        drmModeFreeCrtc(crtc);
        crtcs.push_back(entry);
    }
    drmModeFreeResources(resources);
    drmModePlaneRes* planeResources = drmModeGetPlaneResources(fd);
    for (uint32_t i = 0; planeResources && i < planeResources->count_planes; i++)
        planes.push_back(probePlane(fd, planeResources->planes[i], crtcIds));
    drmModeFreePlaneResources(planeResources);
    card["connectors"] = connectors;
    card["crtcs"] = crtcs;
    card["planes"] = planes;
    return card;
}

// No /dev/fb0 gives null, which describeBoard reports as absent. This is kept apart from an ioctl
// failure, which gives an entry with an error member.
json probeFramebuffer() {
    int fd = open("/dev/fb0", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    fb_fix_screeninfo fixed = {};
    fb_var_screeninfo variable = {};
    json result = {{"path", "/dev/fb0"}};
    // errno is turned into text before close, which could overwrite it.
    if (ioctl(fd, FBIOGET_FSCREENINFO, &fixed) != 0 || ioctl(fd, FBIOGET_VSCREENINFO, &variable) != 0) {
        result["error"] = strerror(errno);
        close(fd);
        return result;
    }
    close(fd);
    auto channel = [](const fb_bitfield& field) { return json{{"offset", field.offset}, {"length", field.length}}; };
    result["fixed"] = {{"id", std::string(fixed.id, strnlen(fixed.id, sizeof fixed.id))},
                       {"memoryBytes", fixed.smem_len},
                       {"lineBytes", fixed.line_length},
                       {"type", fixed.type},
                       {"visual", fixed.visual}};
    result["variable"] = {{"width", variable.xres},
                          {"height", variable.yres},
                          {"virtualWidth", variable.xres_virtual},
                          {"virtualHeight", variable.yres_virtual},
                          {"bitsPerPixel", variable.bits_per_pixel},
                          {"red", channel(variable.red)},
                          {"green", channel(variable.green)},
                          {"blue", channel(variable.blue)},
                          {"alpha", channel(variable.transp)},
                          {"widthMm", variable.width},
                          {"heightMm", variable.height}};
    return result;
}

bool hasWord(const std::vector<std::string>& list, const char* word) {
    for (const std::string& entry : list)
        if (entry == word)
            return true;
    return false;
}

// OpenGL ES on display with config: strings and the limits that matter.
json probeGles(EGLDisplay display, EGLConfig config, EGLSurface surface) {
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return json{{"error", "no OpenGL ES 2 context"}};
    if (!eglMakeCurrent(display, surface, surface, context)) {
        eglDestroyContext(display, context);
        return json{{"error", "the OpenGL ES 2 context cannot be made current"}};
    }
    auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return std::string(value ? (const char*)value : "");
    };
    auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    };
    GLint viewport[2] = {0, 0};
    // GL_MAX_VIEWPORT_DIMS writes two integers, width then height.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    json result = {{"vendor", text(GL_VENDOR)},
                   {"renderer", text(GL_RENDERER)},
                   {"version", text(GL_VERSION)},
                   {"shadingLanguage", text(GL_SHADING_LANGUAGE_VERSION)},
                   {"extensions", words((const char*)glGetString(GL_EXTENSIONS))},
                   {"limits",
                    {{"maxTextureSize", integer(GL_MAX_TEXTURE_SIZE)},
                     {"maxCubeMapTextureSize", integer(GL_MAX_CUBE_MAP_TEXTURE_SIZE)},
                     {"maxRenderbufferSize", integer(GL_MAX_RENDERBUFFER_SIZE)},
                     {"maxViewportWidth", viewport[0]},
                     {"maxViewportHeight", viewport[1]},
                     {"maxVertexAttribs", integer(GL_MAX_VERTEX_ATTRIBS)},
                     {"maxVertexUniformVectors", integer(GL_MAX_VERTEX_UNIFORM_VECTORS)},
                     {"maxFragmentUniformVectors", integer(GL_MAX_FRAGMENT_UNIFORM_VECTORS)},
                     {"maxVaryingVectors", integer(GL_MAX_VARYING_VECTORS)},
                     {"maxTextureImageUnits", integer(GL_MAX_TEXTURE_IMAGE_UNITS)},
                     {"maxVertexTextureImageUnits", integer(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS)},
                     {"maxCombinedTextureImageUnits", integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)},
                     {"depthBits", integer(GL_DEPTH_BITS)},
                     {"stencilBits", integer(GL_STENCIL_BITS)}}}};
    // The context is released before it is destroyed, so no current context is left behind.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    return result;
}

// A null member means its probe has not run yet. probeEgl fills any that stay null with error
// entries.
struct EglProbe {
    json egl;
    json gles;
};

// EGL on one display of platform: strings, the OpenGL ES 2 configs that
// can draw on surfaceType, and GL from the deepest of them.
EglProbe probeDisplay(EGLDisplay display, const char* platform, EGLint surfaceType, gbm_device* gbm) {
    EglProbe result;
    EGLint major = 0, minor = 0;
    // A failed platform lookup arrives as EGL_NO_DISPLAY. The error member set here tells probeEgl
    // to try the next platform.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        result.egl = {{"platform", platform}, {"error", "eglInitialize failed"}};
        result.gles = {{"error", "no EGL display"}};
        return result;
    }
    result.egl = {{"platform", platform},
                  {"vendor", eglQueryString(display, EGL_VENDOR)},
                  {"version", eglQueryString(display, EGL_VERSION)},
                  {"clientApis", words(eglQueryString(display, EGL_CLIENT_APIS))},
                  {"extensions", words(eglQueryString(display, EGL_EXTENSIONS))}};
    const EGLint wanted[] = {EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLint count = 0;
    // The first call, with no array, only counts the matching configs; the second fills the
    // vector.
    eglChooseConfig(display, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs((size_t)(count > 0 ? count : 0));
    if (count > 0)
        eglChooseConfig(display, wanted, configs.data(), count, &count);
    json list = json::array();
    EGLConfig deepest = nullptr;
    EGLint deepestDepth = -1;
    for (EGLint i = 0; i < count; i++) {
        auto attribute = [&](EGLint name) {
            EGLint value = 0;
            eglGetConfigAttrib(display, configs[(size_t)i], name, &value);
            return value;
        };
        json entry = {{"id", attribute(EGL_CONFIG_ID)},     {"red", attribute(EGL_RED_SIZE)},
                      {"green", attribute(EGL_GREEN_SIZE)}, {"blue", attribute(EGL_BLUE_SIZE)},
                      {"alpha", attribute(EGL_ALPHA_SIZE)}, {"depth", attribute(EGL_DEPTH_SIZE)},
                      {"stencil", attribute(EGL_STENCIL_SIZE)}, {"samples", attribute(EGL_SAMPLES)}};
        // On GBM the native visual id is a DRM format code, hence fourccName. Other platforms
        // leave it out.
        EGLint visual = attribute(EGL_NATIVE_VISUAL_ID);
        if (gbm)
            entry["format"] = fourccName((uint32_t)visual);
        list.push_back(entry);
        // Picks the non-multisampled config with the most depth bits. The strict > keeps the first
        // of equal depths, so depths 16,24,24 pick the second.
        if (attribute(EGL_DEPTH_SIZE) > deepestDepth && attribute(EGL_SAMPLES) == 0) {
            deepestDepth = attribute(EGL_DEPTH_SIZE);
            deepest = configs[(size_t)i];
        }
    }
    result.egl["configs"] = list;
    // Without a usable config the display is still terminated before returning.
    if (!deepest) {
        result.gles = {{"error", "no OpenGL ES 2 config"}};
        eglTerminate(display);
        return result;
    }
    // A small surface of the config, so depth and stencil bits are its own.
    EGLSurface surface = EGL_NO_SURFACE;
    gbm_surface* window = nullptr;
    if (gbm) {
        EGLint visual = 0;
        eglGetConfigAttrib(display, deepest, EGL_NATIVE_VISUAL_ID, &visual);
        // A GBM window surface needs a gbm_surface in the config's format as its native window.
        // Pbuffer platforms get a 16x16 pbuffer instead.
        window = gbm_surface_create(gbm, 16, 16, (uint32_t)visual, GBM_BO_USE_RENDERING);
        if (window)
            surface = eglCreateWindowSurface(display, deepest, (EGLNativeWindowType)window, nullptr);
    } else {
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        surface = eglCreatePbufferSurface(display, deepest, size);
    }
    result.gles = probeGles(display, deepest, surface);
    // The EGL surface goes before the gbm_surface it wraps, and the display is terminated last.
    if (surface != EGL_NO_SURFACE)
        eglDestroySurface(display, surface);
    if (window)
        gbm_surface_destroy(window);
    eglTerminate(display);
    return result;
}

// Lists the client extensions, queried without a display, and derives platform names by stripping
// the known prefixes. "EGL_KHR_platform_gbm" and "EGL_MESA_platform_gbm" both give "gbm", which is
// listed once. It then tries GBM on each card in turn, surfaceless, and the first EGL device,
// stopping at the first display that initialises.
EglProbe probeEgl(const std::vector<std::string>& cardPaths) {
    const char* clientText = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    std::vector<std::string> client = words(clientText);
    json platforms = json::array();
    for (const std::string& extension : client) {
        const char* prefixes[] = {"EGL_KHR_platform_", "EGL_EXT_platform_", "EGL_MESA_platform_"};
        for (const char* prefix : prefixes)
            if (extension.compare(0, strlen(prefix), prefix) == 0 && extension != "EGL_EXT_platform_base") {
                std::string name = extension.substr(strlen(prefix));
                if (std::find(platforms.begin(), platforms.end(), name) == platforms.end())
                    platforms.push_back(name);
            }
    }
    // Null when the entry point is missing, which skips all three platforms.
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    EglProbe result;
    bool done = false;
    if (getPlatformDisplay && (hasWord(client, "EGL_KHR_platform_gbm") || hasWord(client, "EGL_MESA_platform_gbm")))
        for (const std::string& path : cardPaths) {
            int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            gbm_device* gbm = gbm_create_device(fd);
            if (gbm) {
                result = probeDisplay(getPlatformDisplay(EGL_PLATFORM_GBM_KHR, gbm, nullptr), "gbm", EGL_WINDOW_BIT,
                                      gbm);
                // The card path is kept even when initialisation failed, and a later platform may
                // replace it.
                result.egl["card"] = path;
                gbm_device_destroy(gbm);
                // Only an eglInitialize failure sets the egl error. A config or OpenGL ES failure
                // on this card still ends the search.
                done = !result.egl.contains("error");
            }
            close(fd);
            if (done)
                break;
        }
    if (!done && getPlatformDisplay && hasWord(client, "EGL_MESA_platform_surfaceless")) {
        result = probeDisplay(getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                              "surfaceless", EGL_PBUFFER_BIT, nullptr);
        done = !result.egl.contains("error");
    }
    auto queryDevices = (PFNEGLQUERYDEVICESEXTPROC)eglGetProcAddress("eglQueryDevicesEXT");
    if (!done && getPlatformDisplay && queryDevices && hasWord(client, "EGL_EXT_platform_device")) {
        EGLDeviceEXT device = nullptr;
        EGLint count = 0;
        if (queryDevices(1, &device, &count) && count > 0)
            result = probeDisplay(getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr), "device",
                                  EGL_PBUFFER_BIT, nullptr);
    }
    // Reached with null members when no platform was even tried.
    if (result.egl.is_null())
        result.egl = json{{"error", "no EGL display: neither GBM, surfaceless nor device platform works"}};
    if (result.gles.is_null())
        result.gles = json{{"error", "no EGL display"}};
    // Added on every path, so describeBoard can always print both lists.
    result.egl["clientExtensions"] = client;
    result.egl["platforms"] = platforms;
    return result;
}

} // namespace

// Scans minor numbers 0 to 15 and skips those that cannot be opened. Each descriptor is closed
// after probeCard, and only the path is kept, for probeEgl to reopen.
json probeBoard() {
    json cards = json::array();
    std::vector<std::string> paths;
    for (int i = 0; i < 16; i++) {
        std::string path = "/dev/dri/card" + std::to_string(i);
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        cards.push_back(probeCard(fd, path));
        close(fd);
        paths.push_back(path);
    }
    EglProbe egl = probeEgl(paths);
    return json{{"cards", cards}, {"framebuffer", probeFramebuffer()}, {"egl", egl.egl}, {"gles", egl.gles}};
}

namespace {

// Strings are joined as they are; other values are written as JSON, so [41,42] gives "41 42".
std::string joined(const json& list, const char* separator = " ") {
    std::string text;
    for (const json& entry : list) {
        if (!text.empty())
            text += separator;
        text += entry.is_string() ? entry.get<std::string>() : entry.dump();
    }
    return text;
}

} // namespace

// Walks the object from probeBoard in the same order as it was built. Where an entry has an error
// member, only that message is printed. value() covers the driver fields that are absent when
// drmGetVersion failed.
std::string describeBoard(const json& board) {
    std::ostringstream out;
    if (board["cards"].empty())
        out << "No DRM card in /dev/dri\n";
    for (const json& card : board["cards"]) {
        out << "Card " << card["path"].get<std::string>() << ": driver " << card.value("driver", "?") << " "
            << card.value("version", "?") << " (" << card.value("description", "") << "); atomic "
            << (card["atomic"].get<bool>() ? "yes" : "no") << ", asynchronous flips "
            << (card["asyncPageFlip"].get<bool>() ? "yes" : "no") << ", dumb buffers "
            << (card["dumbBuffers"].get<bool>() ? "yes" : "no") << "\n";
        if (card.contains("error")) {
            out << "  " << card["error"].get<std::string>() << "\n";
            continue;
        }
        for (const json& connector : card["connectors"]) {
            if (connector.contains("error")) {
                out << "  Connector " << connector["id"] << ": " << connector["error"].get<std::string>() << "\n";
                continue;
            }
            out << "  Connector " << connector["name"].get<std::string>() << " (id " << connector["id"]
                << "): " << connector["state"].get<std::string>();
            // A zero width means the physical size is unknown, so the size is left out.
            if (connector["widthMm"] != 0)
                out << ", " << connector["widthMm"] << " x " << connector["heightMm"] << " mm";
            out << "\n";
            for (const json& mode : connector["modes"])
                out << "    " << mode["width"] << "x" << mode["height"] << "@" << mode["refresh"]
                    << (mode["preferred"].get<bool>() ? " preferred" : "") << "\n";
        }
        for (const json& crtc : card["crtcs"]) {
            out << "  CRTC " << crtc["id"] << ": ";
            if (crtc["active"].get<bool>())
                out << crtc["width"] << "x" << crtc["height"] << "@" << crtc["refresh"] << ", framebuffer "
                    << crtc["framebuffer"] << "\n";
            else
                out << "off\n";
        }
        for (const json& plane : card["planes"]) {
            if (plane.contains("error")) {
                out << "  Plane " << plane["id"] << ": " << plane["error"].get<std::string>() << "\n";
                continue;
            }
            out << "  Plane " << plane["id"] << " (" << plane["type"].get<std::string>() << ", CRTCs "
                << joined(plane["crtcs"]) << "): " << joined(plane["formats"]) << "; rotation "
                << (plane["rotation"].is_null() ? "none" : joined(plane["rotation"])) << "\n";
        }
    }
    const json& fb = board["framebuffer"];
    if (fb.is_null())
        out << "No framebuffer device /dev/fb0\n";
    else if (fb.contains("error"))
        out << "Framebuffer /dev/fb0: " << fb["error"].get<std::string>() << "\n";
    else {
        const json& v = fb["variable"];
        out << "Framebuffer /dev/fb0 (" << fb["fixed"]["id"].get<std::string>() << "): " << v["width"] << "x"
            << v["height"] << " (virtual " << v["virtualWidth"] << "x" << v["virtualHeight"] << "), "
            << v["bitsPerPixel"] << " bits per pixel, red " << v["red"]["offset"] << "/" << v["red"]["length"]
            << " green " << v["green"]["offset"] << "/" << v["green"]["length"] << " blue " << v["blue"]["offset"]
            << "/" << v["blue"]["length"] << ", " << fb["fixed"]["lineBytes"] << " bytes a line, "
            << fb["fixed"]["memoryBytes"] << " bytes\n";
    }
    const json& egl = board["egl"];
    out << "EGL client extensions: " << joined(egl["clientExtensions"]) << "\n";
    out << "EGL platforms: " << joined(egl["platforms"]) << "\n";
    // The client extension and platform lines above print even when no display initialised.
    if (egl.contains("error"))
        out << "EGL: " << egl["error"].get<std::string>() << "\n";
    else {
        out << "EGL on the " << egl["platform"].get<std::string>() << " platform"
            << (egl.contains("card") ? " of " + egl["card"].get<std::string>() : std::string()) << ": "
            << egl["vendor"].get<std::string>() << " " << egl["version"].get<std::string>() << "\n";
        out << "  Extensions: " << joined(egl["extensions"]) << "\n";
        for (const json& config : egl["configs"]) {
            out << "  Config " << config["id"] << ": RGBA " << config["red"] << "/" << config["green"] << "/"
                << config["blue"] << "/" << config["alpha"] << ", depth " << config["depth"] << ", stencil " << config["stencil"]
                << ", samples " << config["samples"];
            if (config.contains("format"))
                out << ", format " << config["format"].get<std::string>();
            out << "\n";
        }
    }
    const json& gles = board["gles"];
    if (gles.contains("error"))
        out << "OpenGL ES: " << gles["error"].get<std::string>() << "\n";
    else {
        out << "OpenGL ES: " << gles["vendor"].get<std::string>() << ", " << gles["renderer"].get<std::string>()
            << ", " << gles["version"].get<std::string>() << ", " << gles["shadingLanguage"].get<std::string>()
            << "\n";
        // nlohmann::json objects keep their keys sorted, so the limits print alphabetically, not
        // in the order probeGles listed them.
        for (auto& limit : gles["limits"].items())
            out << "  " << limit.key() << ": " << limit.value() << "\n";
        out << "  Extensions: " << joined(gles["extensions"]) << "\n";
    }
    return out.str();
}
