// The DRM/KMS display path's decisions (variables, mode, CRTC, restore) as
// pure functions, and the real path on a machine without a display card.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <drm_fourcc.h>

#include "qel/exceptions/exception.h"
#include "system/display_core/sample_setting.h"
#include "system/display_modules/display_settings.h"
#include "system/display_modules/kms/kms_choices.h"
#include "system/display_modules/kms/kms_presenter.h"
#include "system/linux_compatible/fatal_signal_restore.h"
#include "test_support.h"

using namespace QELImpl;

namespace {

// ---------------------------------------------------------------------------
// Variables

TEST(DisplaySettingsTest, TheThreeVariablesChooseThePath) {
    // Rows give QEL_DISPLAY, QEL_DRM_DEVICE and QEL_DRM_MODE in the order parseDisplaySettings
    // takes them, null meaning unset.
    struct Case {
        const char *display, *device, *mode;
        DisplayChoice choice;
        const char* expectedDevice;
        unsigned width, height, refresh; // width 0: no mode demanded
        bool required;
    } cases[] = {
        {nullptr, nullptr, nullptr, DISPLAY_AUTO, "", 0, 0, 0, false},
        {"", "", "", DISPLAY_AUTO, "", 0, 0, 0, false},
        {"kms", nullptr, nullptr, DISPLAY_KMS, "", 0, 0, 0, true},
        {"fbdev", nullptr, nullptr, DISPLAY_FBDEV, "", 0, 0, 0, false},
        // Naming a card or a mode asks for KMS, unless fbdev is chosen.
        {nullptr, "/dev/dri/card1", nullptr, DISPLAY_AUTO, "/dev/dri/card1", 0, 0, 0, true},
        {nullptr, nullptr, "1024x768@60", DISPLAY_AUTO, "", 1024, 768, 60, true},
        {"fbdev", "/dev/dri/card1", "800x600", DISPLAY_FBDEV, "/dev/dri/card1", 800, 600, 0, false},
        {"kms", nullptr, "640x480", DISPLAY_KMS, "", 640, 480, 0, true},
        {"kms", nullptr, "99999x1@1", DISPLAY_KMS, "", 99999, 1, 1, true},
    };
    // An empty value acts as unset, and an explicit kms always requires KMS. A mode without @Hz
    // keeps refresh 0, and 99999x1@1 is accepted as written.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.display ? c.display : "(unset)") << " / "
                                        << (c.device ? c.device : "(unset)") << " / " << (c.mode ? c.mode : "(unset)"));
        DisplaySettings settings = parseDisplaySettings(c.display, c.device, c.mode);
        EXPECT_EQ(settings.display, c.choice);
        EXPECT_EQ(settings.drmDevice, c.expectedDevice);
        EXPECT_EQ(settings.mode.set, c.width != 0);
        EXPECT_EQ(settings.mode.width, c.width);
        EXPECT_EQ(settings.mode.height, c.height);
        EXPECT_EQ(settings.mode.refresh, c.refresh);
        EXPECT_EQ(settings.kmsRequired(), c.required);
    }
}

TEST(DisplaySettingsTest, AValueNotUnderstoodNamesTheVariableAndWhatItTakes) {
    // Values are compared exactly: other case, a trailing space and other names are all refused.
    const std::string display = "\": it takes kms or fbdev (unset: KMS where a display card is usable, else fbdev)";
    for (const char* value : {"KMS", "drm", "kms ", "fb"})
        EXPECT_EQ(messageOf([&] { parseDisplaySettings(value, nullptr, nullptr); }),
                  "QEL_DISPLAY is \"" + std::string(value) + display);
    const std::string mode = "\": it takes WxH or WxH@Hz, for example 1024x768 or 1024x768@60";
    // Refused here: missing or extra parts, zero sizes or refresh, other separators, signs, a
    // six-digit width, units, a leading space and an upper-case X. Each message quotes the value
    // as given.
    for (const char* value : {"1024", "1024x", "x768", "1024x768@", "1024x768@0", "0x768", "1024x0", "1024x768x",
                              "1024*768", "-1x5", "123456x1", "1024x768@60Hz", " 1024x768", "1024X768"})
        EXPECT_EQ(messageOf([&] { parseDisplaySettings(nullptr, nullptr, value); }),
                  "QEL_DRM_MODE is \"" + std::string(value) + mode);
    // The fourth argument is QEL_DRM_SWAP.
    for (const char* value : {"vsync", "Mailbox", "async ", "0"})
        EXPECT_EQ(messageOf([&] { parseDisplaySettings(nullptr, nullptr, nullptr, value); }),
                  "QEL_DRM_SWAP is \"" + std::string(value) + "\": it takes vblank, mailbox or async (unset: vblank)");
    // parseSampleSetting takes QEL_SAMPLES alone; counts other than 0, 2, 4 and 8 and anything
    // that is not a bare number are refused.
    for (const char* value : {"1", "3", "four", "4 ", "-4", "16"})
        EXPECT_EQ(messageOf([&] { parseSampleSetting(value); }),
                  "QEL_SAMPLES is \"" + std::string(value) + "\": it takes 0, 2, 4 or 8 (samples per pixel; unset: 4)");
}

// The swap mode and the sample count each keep today's behaviour unset and
// take the values they name; neither asks for KMS by itself.
TEST(DisplaySettingsTest, SwapModeAndSamplesDefaultToTodaysBehaviour) {
    struct {
        const char* swap;
        SwapChoice choice;
    } swaps[] = {{nullptr, SWAP_VBLANK}, {"", SWAP_VBLANK}, {"vblank", SWAP_VBLANK}, {"mailbox", SWAP_MAILBOX}, {"async", SWAP_ASYNC}};
    // swapChoiceName gives back the accepted spelling, and vblank for unset or empty.
    for (const auto& c : swaps) {
        DisplaySettings settings = parseDisplaySettings(nullptr, nullptr, nullptr, c.swap);
        EXPECT_EQ(settings.swap, c.choice);
        EXPECT_STREQ(swapChoiceName(settings.swap), c.swap && *c.swap ? c.swap : "vblank");
        EXPECT_FALSE(settings.kmsRequired());
    }
    struct {
        const char* value;
        int samples;
    } samples[] = {{nullptr, 4}, {"", 4}, {"0", 0}, {"2", 2}, {"4", 4}, {"8", 8}};
    // Unset or empty means 4 samples per pixel.
    for (const auto& c : samples)
        EXPECT_EQ(parseSampleSetting(c.value), c.samples);
}

// ---------------------------------------------------------------------------
// Mode

// As QEMU's display lists them: the preferred mode first, the rest by size.
const std::vector<ConnectorMode> kModes = {
    {1280, 800, 60, true},  {1920, 1080, 60, false}, {1024, 768, 60, false},
    {1024, 768, 75, false}, {800, 600, 60, false},   {640, 480, 60, false},
};

TEST(ModeChoiceTest, ARequestTakesItsSizeWhereListedElseThePreferredMode) {
    struct Case {
        unsigned width, height;
        int expected;
    } cases[] = {
        {0, 0, 0},       {640, 480, 5},    {800, 600, 4},
        {1024, 768, 3},  // the higher rate of two
        {1920, 1080, 1}, {700, 500, 0},    // not listed
        {1280, 0, 0},    {0, 800, 0},      // a 0 takes the preferred mode's dimension
        {640, 0, 0},     // 640x800 is not listed
        {4096, 2160, 0},
    };
    // Expected values are indexes into kModes; an unlisted size falls back to the preferred mode's
    // index 0 rather than failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(chooseMode(kModes, SurfaceRequest{c.width, c.height, 0}, ModeDemand()), c.expected);
    }
}

TEST(ModeChoiceTest, ADemandedModeDecidesAloneOrThereIsNone) {
    // Builds a demand as parsed from QEL_DRM_MODE; refresh 0 leaves the rate open.
    auto demand = [](unsigned w, unsigned h, unsigned hz) {
        ModeDemand d;
        d.set = true;
        d.width = w;
        d.height = h;
        d.refresh = hz;
        return d;
    };
    // The demand overrides the 640x480 request; with no rate given, the higher of the two 1024x768
    // rates wins, index 3.
    EXPECT_EQ(chooseMode(kModes, SurfaceRequest{640, 480, 0}, demand(1024, 768, 0)), 3);
    EXPECT_EQ(chooseMode(kModes, SurfaceRequest{0, 0, 0}, demand(1024, 768, 60)), 2);
    EXPECT_EQ(chooseMode(kModes, SurfaceRequest{0, 0, 0}, demand(1280, 800, 0)), 0);
    // A demanded rate that is not listed gives -1 instead of a fallback.
    EXPECT_EQ(chooseMode(kModes, SurfaceRequest{0, 0, 0}, demand(1024, 768, 50)), -1);
    // A demand for an unlisted size gives -1 even though the request asks for the same size, so
    // the request never rescues a demand.
    EXPECT_EQ(chooseMode(kModes, SurfaceRequest{1600, 1200, 0}, demand(1600, 1200, 0)), -1);
}

TEST(ModeChoiceTest, PreferredBeatsRateWithinASizeAndTheFirstStandsInForIt) {
    const std::vector<ConnectorMode> twoRates = {{1024, 768, 75, false}, {1280, 800, 75, false},
                                                 {1280, 800, 60, true}};
    // The preferred 1280x800 at 60 Hz, index 2, wins over the same size at 75 Hz, both when
    // nothing is asked and when that size is requested.
    EXPECT_EQ(chooseMode(twoRates, SurfaceRequest{0, 0, 0}, ModeDemand()), 2);
    EXPECT_EQ(chooseMode(twoRates, SurfaceRequest{1280, 800, 0}, ModeDemand()), 2);
    const std::vector<ConnectorMode> nonePreferred = {{800, 600, 60, false}, {640, 480, 60, false}};
    // With no preferred mode the first entry takes its place: 0x480 is filled to 800x480, which is
    // unlisted, so index 0 again.
    EXPECT_EQ(chooseMode(nonePreferred, SurfaceRequest{0, 0, 0}, ModeDemand()), 0);
    EXPECT_EQ(chooseMode(nonePreferred, SurfaceRequest{0, 480, 0}, ModeDemand()), 0);
    EXPECT_EQ(chooseMode(nonePreferred, SurfaceRequest{640, 480, 0}, ModeDemand()), 1);
    // An empty list gives -1.
    EXPECT_EQ(chooseMode({}, SurfaceRequest{0, 0, 0}, ModeDemand()), -1);
}

TEST(ModeChoiceTest, ModesAreListedForMessages) {
    // Entries are WxH@rate joined by a comma and a space; an empty list reads no modes.
    EXPECT_EQ(describeModes({{1280, 800, 60, true}, {640, 480, 75, false}}), "1280x800@60, 640x480@75");
    EXPECT_EQ(describeModes({}), "no modes");
}

// ---------------------------------------------------------------------------
// CRTC

TEST(CrtcChoiceTest, TheCurrentRouteElseAFreeCrtcElseAnyItCanDrive) {
    // The possible-CRTC mask indexes this list: bit 0 is CRTC 40, bit 1 is 41 and bit 2 is 42.
    const std::vector<uint32_t> crtcs = {40, 41, 42};
    struct Case {
        const char* what;
        uint32_t current;
        std::vector<EncoderChoice> encoders;
        std::vector<uint32_t> busy;
        uint32_t encoder, crtc;
    } cases[] = {
        {"driven now", 35, {{34, 42, 0x7}, {35, 41, 0x7}}, {}, 35, 41},
        {"encoder without a CRTC", 35, {{35, 0, 0x6}}, {}, 35, 41},
        {"no current encoder", 0, {{34, 0, 0x1}, {35, 0, 0x6}}, {}, 34, 40},
        {"busy CRTC skipped", 0, {{34, 0, 0x3}}, {40}, 34, 41},
        {"free one on a later encoder", 0, {{34, 0, 0x1}, {35, 0, 0x4}}, {40}, 35, 42},
        {"all busy", 0, {{34, 0, 0x3}}, {40, 41}, 34, 40},
        {"a bit past the card's CRTCs", 0, {{34, 0, 0x8}}, {}, 0, 0},
        {"no encoder", 0, {}, {}, 0, 0},
    };
    // Each encoder is its id, the CRTC it drives now and its mask. The connector's current encoder
    // keeps its CRTC if it has one; otherwise encoders are tried in order for the first allowed
    // CRTC not in busy, and if every allowed one is busy the first encoder's first allowed CRTC is
    // taken anyway. A mask with no bit inside the list gives 0 for both ids.
    for (const Case& c : cases) {
        CrtcChoice choice = chooseCrtc(c.current, c.encoders, crtcs, c.busy);
        EXPECT_EQ(choice.encoderId, c.encoder) << c.what;
        EXPECT_EQ(choice.crtcId, c.crtc) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Restore

drm_mode_modeinfo modeOf(unsigned width, unsigned height) {
    // Zeroed so every field but the size, refresh and name is defined when the restore request
    // copies the mode.
    drm_mode_modeinfo mode;
    memset(&mode, 0, sizeof mode);
    mode.hdisplay = (uint16_t)width;
    mode.vdisplay = (uint16_t)height;
    mode.vrefresh = 60;
    snprintf(mode.name, sizeof mode.name, "%ux%u", width, height);
    return mode;
}

TEST(RestoreBookkeepingTest, TheCrtcGetsBackItsFramebufferModeAndConnectors) {
    // Routes pair a connector id with its CRTC; only 31 and 33 are on CRTC 40, and they are kept
    // in listed order.
    std::vector<ConnectorRoute> routes = {{31, 40}, {32, 41}, {33, 40}};
    // Arguments are the CRTC, its framebuffer, the x and y offsets, whether the mode is valid, the
    // mode and the routes, as the request fields below confirm.
    SavedCrtc saved = saveCrtc(40, 77, 0, 16, true, modeOf(1024, 768), routes);
    ASSERT_EQ(saved.connectorCount, 2u);
    EXPECT_EQ(saved.connectors[0], 31u);
    EXPECT_EQ(saved.connectors[1], 33u);

    drm_mode_crtc request;
    // Filled with 0xAB so any field fillRestoreRequest leaves unset, gamma_size included, would
    // fail its check.
    memset(&request, 0xAB, sizeof request);
    fillRestoreRequest(saved, &request);
    EXPECT_EQ(request.crtc_id, 40u);
    EXPECT_EQ(request.fb_id, 77u);
    EXPECT_EQ(request.x, 0u);
    EXPECT_EQ(request.y, 16u);
    EXPECT_EQ(request.mode_valid, 1u);
    EXPECT_EQ(request.mode.hdisplay, 1024);
    EXPECT_EQ(request.mode.vdisplay, 768);
    EXPECT_STREQ(request.mode.name, "1024x768");
    EXPECT_EQ(request.count_connectors, 2u);
    // The request points into the saved state, which the fatal-signal
    // action keeps; a copy would leave it pointing at a dead stack frame.
    EXPECT_EQ(request.set_connectors_ptr, (uint64_t)(uintptr_t)saved.connectors);
    EXPECT_EQ(request.gamma_size, 0u);
}

TEST(RestoreBookkeepingTest, ACrtcThatShowedNothingIsTurnedOff) {
    struct Case {
        const char* what;
        uint32_t framebuffer;
        bool modeValid;
        std::vector<ConnectorRoute> routes;
    } cases[] = {
        {"no framebuffer", 0, true, {{31, 40}}},
        {"no mode", 77, false, {{31, 40}}},
        {"no connector routed to it", 77, true, {{31, 41}}},
    };
    for (const Case& c : cases) {
        // A CRTC with no framebuffer, no valid mode or no connector on it gets a request that is
        // all zero but for its id, which turns it off instead of restoring a partial state.
        SavedCrtc saved = saveCrtc(40, c.framebuffer, 0, 0, c.modeValid, modeOf(800, 600), c.routes);
        drm_mode_crtc request;
        memset(&request, 0xAB, sizeof request);
        fillRestoreRequest(saved, &request);
        drm_mode_crtc off;
        memset(&off, 0, sizeof off);
        off.crtc_id = 40;
        EXPECT_EQ(memcmp(&request, &off, sizeof off), 0) << c.what;
    }
}

TEST(RestoreBookkeepingTest, AtMostEightConnectorsAreKept) {
    std::vector<ConnectorRoute> routes;
    // Twelve connectors with ids 1 to 12, all on CRTC 40.
    for (uint32_t id = 1; id <= 12; id++)
        routes.push_back({id, 40});
    SavedCrtc saved = saveCrtc(40, 77, 0, 0, true, modeOf(640, 480), routes);
    EXPECT_EQ(saved.connectorCount, SavedCrtc::MAX_CONNECTORS);
    // Ids start at 1, so the last kept slot holding id MAX_CONNECTORS shows that the first ones
    // are kept in order and the rest dropped.
    EXPECT_EQ(saved.connectors[SavedCrtc::MAX_CONNECTORS - 1], SavedCrtc::MAX_CONNECTORS);
}

// ---------------------------------------------------------------------------
// The real path where no display card is

class KmsWithoutCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat info;
        // These cases need a machine with no /dev/dri at all, so the KMS path finds no card to
        // open.
        if (stat("/dev/dri", &info) == 0)
            GTEST_SKIP() << "this machine has DRM devices";
    }
    // What opening the KMS path gives: its refusal, or "(none)" for a
    // fallback to fbdev. Nothing is left behind either way.
    std::string open(const char* display, const char* device, const char* mode) {
        DisplaySettings settings = parseDisplaySettings(display, device, mode);
        EGLObjects egl;
        std::string result = "(none)";
        try {
            std::unique_ptr<KmsPresenter> presenter(KmsPresenter::open(SurfaceRequest{0, 0, 0}, egl, settings));
            if (presenter)
                result = "(a presenter)";
        } catch (const QEL::Exception& e) {
            result = messageOf(e);
        }
        // Left behind would mean an EGL display still set or a restore action still registered for
        // fatal signals.
        EXPECT_EQ(egl.display, EGL_NO_DISPLAY);
        EXPECT_EQ(FatalSignalRestore::getActionCount(), 0);
        return result;
    }
    TempDir dir;
};

// Unset variables only try KMS, so a missing card is no error.
TEST_F(KmsWithoutCardTest, TriedKmsFallsBackToFbdev) { EXPECT_EQ(open(nullptr, nullptr, nullptr), "(none)"); }

TEST_F(KmsWithoutCardTest, RequiredKmsSaysWhatToDo) {
    const std::string noCard = "No DRM display card was found in /dev/dri (render-only cards cannot show frames): "
                               "load the display's kernel driver, name the card with QEL_DRM_DEVICE, or set "
                               "QEL_DISPLAY=fbdev";
    // An explicit kms and a demanded mode both require KMS and get the same advice.
    EXPECT_EQ(open("kms", nullptr, nullptr), noCard);
    EXPECT_EQ(open(nullptr, nullptr, "640x480"), noCard);
    std::string missing = dir.path() + "/card0";
    // A missing named card reports the system's error text for the failed open.
    EXPECT_EQ(open(nullptr, missing.c_str(), nullptr),
              "Unable to open the DRM card " + missing +
                  " (QEL_DRM_DEVICE): No such file or directory; name a card in /dev/dri, or set QEL_DISPLAY=fbdev");
    std::string regular = dir.write("card1", "not a card");
    // A regular file opens but has no KMS resources, which gives its own message.
    EXPECT_EQ(open("kms", regular.c_str(), nullptr),
              "The device " + regular +
                  " (QEL_DRM_DEVICE) is no DRM display card (it has no KMS resources); name the card that drives "
                  "the display, or set QEL_DISPLAY=fbdev");
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// The connector asked for

TEST(ConnectorChoiceTest, ByNameOrIdConnectedWithModes) {
    // Each entry is an id, a name, whether it is connected and how many modes it lists.
    const std::vector<ConnectorState> board = {
        {33, "HDMI-A-1", false, 0}, // nothing plugged in
        {35, "DSI-1", true, 1},
        {37, "Composite-1", true, 0}, // connected, but lists no mode
        {39, "HDMI-A-2", true, 4},
    };
    struct Case {
        const char* demand;
        int index;
        bool named;
    } cases[] = {
        {"", 1, false},            // as before: the first connected one with modes
        {"DSI-1", 1, true},        {"HDMI-A-2", 3, true}, {"39", 3, true}, {"35", 1, true},
        {"HDMI-A-1", -1, true},    // there, but disconnected
        {"Composite-1", -1, true}, // no modes to show
        {"hdmi-a-2", -1, false},   // the kernel's spelling only
        {"DP-1", -1, false},       {"3", -1, false}, {"HDMI-A", -1, false},
    };
    // An empty demand takes the first connected entry with modes. A name or id that exists sets
    // named even when that connector cannot be used, and the index is then -1; names match
    // exactly, so lower case, prefixes and unknown ids match nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demand);
        ConnectorChoice choice = chooseConnector(board, c.demand);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.named, c.named);
    }
    // An empty board matches nothing, and a demand there is not counted as named.
    EXPECT_EQ(chooseConnector({}, "").index, -1);
    EXPECT_EQ(chooseConnector({}, "DSI-1").named, false);
    // Only connectors that are connected and list modes are described, by name and id; Composite-1
    // lists none, so it is left out.
    EXPECT_EQ(describeConnected(board), "DSI-1 (id 35), HDMI-A-2 (id 39)");
    EXPECT_EQ(describeConnected({{33, "HDMI-A-1", false, 0}}), "none");
}

TEST(ConnectorChoiceTest, TheVariableTakesNamesAndIdsAndAsksForKms) {
    // The fifth argument is QEL_DRM_CONNECTOR.
    struct Case {
        const char* value;
        const char* kept; // null: refused
        bool required;
    } cases[] = {
        {nullptr, "", false},        {"", "", false},     {"HDMI-A-1", "HDMI-A-1", true},
        {"Virtual-2", "Virtual-2", true}, {"42", "42", true},
        {"HDMI A", nullptr, false},  {"DSI-1;", nullptr, false},
        {"../card0", nullptr, false}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789", nullptr, false},
    };
    // Accepted values use letters, digits and dashes; a space, a semicolon or a path is refused,
    // and so is the 37-character value, whose characters all appear in accepted names, so its
    // length alone refuses it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (!c.kept) {
            EXPECT_EQ(messageOf([&] { parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, c.value); }),
                      std::string("QEL_DRM_CONNECTOR is \"") + c.value +
                          "\": it takes a connector's name as the kernel gives it (HDMI-A-1, DSI-1, Virtual-2) or "
                          "its id (unset: the first connected one)");
            continue;
        }
        DisplaySettings settings = parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, c.value);
        EXPECT_EQ(settings.drmConnector, c.kept);
        // Naming a connector requires KMS, as a card or a mode does.
        EXPECT_EQ(settings.kmsRequired(), c.required);
        // fbdev chosen: the connector is ignored.
        EXPECT_FALSE(parseDisplaySettings("fbdev", nullptr, nullptr, nullptr, c.value).kmsRequired());
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Scanout format and the atomic path

TEST(ScanoutFormatTest, TheVariableNamesAFormatTheKmsPathShowsIn) {
    // The sixth argument is QEL_DRM_FORMAT; each accepted format carries its fourcc and the depth
    // of its buffer.
    struct Case {
        const char* value;
        const char* kept; // null: refused
        uint32_t fourcc;
        unsigned depth;
    } cases[] = {
        {nullptr, "XRGB8888", DRM_FORMAT_XRGB8888, 24},     {"XRGB8888", "XRGB8888", DRM_FORMAT_XRGB8888, 24},
        {"RGB565", "RGB565", DRM_FORMAT_RGB565, 16},        {"XRGB2101010", "XRGB2101010", DRM_FORMAT_XRGB2101010, 30},
        {"rgb565", nullptr, 0, 0},                          {"ARGB8888", nullptr, 0, 0},
        {"XR24", nullptr, 0, 0},
    };
    // Names are compared exactly: lower case, formats not offered such as ARGB8888 and fourcc
    // codes such as XR24 are refused. XRGB2101010 buffers have depth 30, RGB565 16 and XRGB8888
    // 24.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (!c.kept) {
            EXPECT_EQ(messageOf([&] { parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, nullptr, c.value); }),
                      std::string("QEL_DRM_FORMAT is \"") + c.value +
                          "\": it takes XRGB8888, RGB565 or XRGB2101010 (unset: XRGB8888)");
            continue;
        }
        DisplaySettings settings = parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, nullptr, c.value);
        EXPECT_STREQ(settings.format.name, c.kept);
        EXPECT_EQ(settings.format.fourcc, c.fourcc);
        EXPECT_EQ(settings.format.bufferDepth, c.depth);
        // Only a format other than today's asks for KMS.
        EXPECT_EQ(settings.kmsRequired(), c.fourcc != DRM_FORMAT_XRGB8888);
    }
}

TEST(ScanoutFormatTest, APlaneThatDoesNotListTheFormatIsRefusedWithWhatItOffers) {
    // An empty string means the plane lists the format; otherwise the text says what the plane
    // does offer.
    const ScanoutFormat& xrgb = SCANOUT_FORMATS[0];
    const ScanoutFormat& rgb565 = SCANOUT_FORMATS[1];
    // bochs lists two formats, virtio one, cirrus three.
    const std::vector<uint32_t> bochs = {DRM_FORMAT_XRGB8888, DRM_FORMAT_BGRX8888};
    const std::vector<uint32_t> cirrus = {DRM_FORMAT_RGB565, DRM_FORMAT_RGB888, DRM_FORMAT_XRGB8888};
    EXPECT_EQ(refuseFormat(bochs, xrgb), "");
    // Formats the code knows are named; others are written as their fourcc characters, as BGRX8888
    // becomes BX24.
    EXPECT_EQ(refuseFormat(bochs, rgb565), "it offers XRGB8888, BX24");
    EXPECT_EQ(refuseFormat(cirrus, rgb565), "");
    EXPECT_EQ(refuseFormat({DRM_FORMAT_XRGB8888}, SCANOUT_FORMATS[2]), "it offers XRGB8888");
    // A driver that lists no planes leaves it to the framebuffer.
    EXPECT_EQ(refuseFormat({}, rgb565), "");
}

TEST(ModeSettingChoiceTest, AtomicWhereAskedOfferedAndTestedElseLegacy) {
    struct Case {
        bool asked, offered;
        int testError;
        ModeSettingPath path;
        bool notice;
    } cases[] = {
        {true, true, 0, MODESETTING_ATOMIC, false},     {false, true, 0, MODESETTING_LEGACY, false},
        {true, false, 0, MODESETTING_LEGACY, false},    {false, false, 0, MODESETTING_LEGACY, false},
        {true, true, EINVAL, MODESETTING_LEGACY, true}, {false, true, EINVAL, MODESETTING_LEGACY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.asked << c.offered << c.testError);
        // Atomic is chosen only when asked, offered and the test returned 0; a notice, with
        // strerror's text for the error, appears only when atomic was asked and offered but
        // refused.
        ModeSettingChoice choice = decideModeSetting(c.asked, c.offered, c.testError, "/dev/dri/card0");
        EXPECT_EQ(choice.path, c.path);
        EXPECT_EQ(choice.notice,
                  c.notice ? "QEL_DRM_ATOMIC: /dev/dri/card0 refused the atomic mode set (Invalid argument); using "
                             "legacy mode setting"
                           : "");
    }
    for (const char* value : {"0", "1"}) {
        // The seventh argument is QEL_DRM_ATOMIC: 1 asks for atomic and keeps KMS optional, while
        // 0 restricts to legacy mode setting and so requires KMS.
        DisplaySettings settings = parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, value);
        EXPECT_EQ(settings.atomic, value[0] == '1');
        EXPECT_EQ(settings.kmsRequired(), value[0] == '0');
    }
    // Only the single digits 0 and 1 are taken.
    for (const char* value : {"no", "yes", "2", "00"})
        EXPECT_EQ(messageOf([&] { parseDisplaySettings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, value); }),
                  std::string("QEL_DRM_ATOMIC is \"") + value +
                      "\": it takes 0 (legacy mode setting only) or 1 (atomic where the driver offers it, as when "
                      "unset)");
}
