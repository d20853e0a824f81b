// The rotation steps shared by the display, the mouse and the touch panel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "system/display_core/display_rotation.h"
#include "system/display_core/presenter.h"

using namespace QEL;
using namespace QELImpl;

namespace {

// One step right and one step down on the screen, along the picture's axes:
// on a screen turned a quarter clockwise the picture's top is on the right,
// so right is up in the picture and down is right.
TEST(DisplayRotationTest, ScreenMovesBecomeMovesAlongThePicturesAxes) {
    struct Case {
        int rotation;
        long long rightX, rightY, downX, downY;
    } cases[] = {
        {0, 1, 0, 0, 1},
        {90, 0, -1, 1, 0},
        {180, -1, 0, 0, -1},
        {270, 0, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        PixelMove right = turnMove(c.rotation, 1, 0), down = turnMove(c.rotation, 0, 1);
        EXPECT_EQ(right.x, c.rightX);
        EXPECT_EQ(right.y, c.rightY);
        EXPECT_EQ(down.x, c.downX);
        EXPECT_EQ(down.y, c.downY);
        // The kernel's most negative value changes sign without wrapping.
        PixelMove far = turnMove(c.rotation, INT_MIN, INT_MIN);
        EXPECT_EQ(std::llabs(far.x), -(long long)INT_MIN);
        EXPECT_EQ(std::llabs(far.y), -(long long)INT_MIN);
    }
}

// A mouse and a touch panel on one turned screen agree: a move on the screen
// ends where the touch mapping puts the point it ends at.
TEST(DisplayRotationTest, MovesAgreeWithTheTouchPanelsMapping) {
    const SurfaceSize screen{800, 480};
    const vec2 starts[] = {vec2(0, 0), vec2(100, 40), vec2(799, 479)};
    const long long moves[][2] = {{30, 0}, {0, -25}, {-70, 12}};
    for (int rotation : {0, 90, 180, 270}) {
        const SurfaceSize picture = turnSize(screen, rotation);
        auto inPicture = [&](vec2 onScreen) {
            vec2 p = rotateNormalized(rotation, vec2(onScreen.x / screen.width, onScreen.y / screen.height));
            return vec2(p.x * picture.width, p.y * picture.height);
        };
        for (const vec2& start : starts)
            for (const auto& move : moves) {
                SCOPED_TRACE(testing::Message() << rotation << " degrees, from " << start.x << "," << start.y
                                                << " by " << move[0] << "," << move[1]);
                const vec2 from = inPicture(start), to = inPicture(vec2(start.x + move[0], start.y + move[1]));
                PixelMove turned = turnMove(rotation, move[0], move[1]);
                EXPECT_NEAR(to.x - from.x, (float)turned.x, 1e-3);
                EXPECT_NEAR(to.y - from.y, (float)turned.y, 1e-3);
            }
    }
}

TEST(DisplayRotationTest, QuarterTurnsSwapTheSides) {
    struct Case {
        SurfaceSize size;
        int rotation;
        SurfaceSize turned;
    } cases[] = {
        {{800, 480}, 0, {800, 480}},  {{800, 480}, 90, {480, 800}}, {{800, 480}, 180, {800, 480}},
        {{800, 480}, 270, {480, 800}}, {{0, 720}, 90, {720, 0}},    {{1, 1}, 270, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " at " << c.rotation);
        SurfaceSize turned = turnSize(c.size, c.rotation);
        EXPECT_EQ(turned.width, c.turned.width);
        EXPECT_EQ(turned.height, c.turned.height);
        SurfaceSize back = turnSize(turned, c.rotation);
        EXPECT_EQ(back.width, c.size.width);
        EXPECT_EQ(back.height, c.size.height);
    }
}

} // namespace
