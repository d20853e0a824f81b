/*
 * Unit tests for keyframe controllers, multi-component animations, animated attributes and
 * transformations, run under Google Test. Small helpers build controllers and animations from
 * literal keyframe lists. A controller handed to an animation is then owned by it, and an
 * animation handed to an attribute or transformation gains a reference; the tests check this
 * through reference counts and the object monitor's deletion count. Fault tests compare exception
 * text through messageOf, and the sampling tests choose the order of sample times so that the
 * interval and time caches are exercised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "qel/assets/animation.h"
#include "qel/assets/attribute.h"
#include "qel/assets/bezier_controller.h"
#include "qel/assets/constant_controller.h"
#include "qel/assets/linear_controller.h"
#include "qel/assets/transformation.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Sets keyframes in the order given, without sorting, so a test can feed times that fall or
// repeat. The caller owns the returned controller and either wraps it in Managed or hands it to an
// animation.
LinearController* linear(std::initializer_list<std::pair<float, float>> keys) {
    LinearController* c = LinearController::create((unsigned)keys.size());
    unsigned i = 0;
    for (auto& k : keys) {
        c->setKeyframeTime(i, k.first);
        c->setKeyframeValue(i, k.second);
        i++;
    }
    return c;
}

// Counts how often it is asked, so tests can see the caches at work.
class CountingController : public Controller {
public:
    // Ignores the sample time, returns value and counts every call. Because value is public, a
    // test can change it and see whether a later sample was recomputed or served from a cache.
    explicit CountingController(float v) : value(v) {}
    String getClassName() const override { return "CountingController"; }
    float sample(float) override {
        calls++;
        return value;
    }
    float value;
    int calls = 0;
};

// Makes one constant controller per listed value, so the component count equals the list length
// and every sample returns the values unchanged.
Animation* constants(std::initializer_list<float> values) {
    Animation* a = Animation::create((unsigned)values.size());
    unsigned i = 0;
    for (float v : values)
        a->setComponentController(i++, ConstantController::create(v));
    return a;
}

// Compares all 16 elements with an absolute tolerance of 1e-5 and names each index that differs in
// the failure text.
void expectNear(const mat4& a, const mat4& b) {
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m[i], b.m[i], 1e-5f) << "element " << i;
}

} // namespace

// Between keys the value is interpolated linearly. For example, t = 1.75 lies three quarters into
// [1, 2], giving 10 + 0.75 * 20 = 25. Times before the first key clamp to 0 and times after the
// last clamp to 30.
TEST(Controller, LinearClampsAndInterpolates) {
    Managed<LinearController> c(linear({{0, 0}, {1, 10}, {2, 30}}));
    const struct {
        float t, expected;
    } cases[] = {{-5, 0}, {0, 0}, {0.5f, 5}, {1, 10}, {1.5f, 20}, {2, 30}, {7, 30}, {0.25f, 2.5f}, {1.75f, 25}};
    for (auto& c_ : cases)
        EXPECT_FLOAT_EQ(c->sample(c_.t), c_.expected) << "t = " << c_.t;
}

// The sample order moves the interval from the last one down to the first and back up, so the
// cached interval must be searched in both directions. For example, 3.5 gives 60 + 0.5 * 40 = 80,
// and 2.5 gives 30 + 0.5 * 30 = 45.
TEST(Controller, CachedIntervalWalksBothWays) {
    Managed<LinearController> c(linear({{0, 0}, {1, 10}, {2, 30}, {3, 60}, {4, 100}}));
    EXPECT_FLOAT_EQ(c->sample(3.5f), 80.0f);
    EXPECT_FLOAT_EQ(c->sample(0.25f), 2.5f);
    EXPECT_FLOAT_EQ(c->sample(2.5f), 45.0f);
    // Exactly on an inner keyframe belongs to the interval ending there.
    EXPECT_FLOAT_EQ(c->sample(1.0f), 10.0f);
    EXPECT_FLOAT_EQ(c->sample(3.0f), 60.0f);
}

// With no keyframes either controller type returns 0 at any time; with one keyframe, every time
// returns that key's value, before, on or after it.
TEST(Controller, DegenerateKeyframeCounts) {
    Managed<LinearController> none(LinearController::create(0));
    EXPECT_EQ(none->sample(3.0f), 0.0f);
    Managed<BezierController> noneB(BezierController::create(0));
    EXPECT_EQ(noneB->sample(-3.0f), 0.0f);
    Managed<LinearController> one(linear({{5, 7}}));
    for (float t : {-1.0f, 5.0f, 9.0f})
        EXPECT_EQ(one->sample(t), 7.0f);
}

TEST(Controller, TimesThatDoNotRiseStayInsideTheKeys) {
    // A corrupt file may give equal or falling times; sampling must not
    // read past the arrays (the sanitizer build checks this).
    Managed<LinearController> c(linear({{0, 0}, {2, 1}, {1, 2}, {3, 3}}));
    for (float t : {0.5f, 2.5f, 1.5f, 0.1f, 2.9f})
        (void)c->sample(t);
    SUCCEED();
}

// A NaN time compares false against everything. The test expects sampling to finish, and 2.5,
// which lies in [2, 3], to give 2.5 both before and after the samples that move below the NaN key.
TEST(Controller, ANaNKeyframeTimeEndsTheWalk) {
    // Sampling 1.5 after 2.5 walked down to the NaN key, up again past it,
    // and so on for ever.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Managed<LinearController> c(linear({{0, 0}, {nan, 1}, {2, 2}, {3, 3}}));
    EXPECT_FLOAT_EQ(c->sample(2.5f), 2.5f);
    (void)c->sample(1.5f);
    (void)c->sample(0.5f);
    EXPECT_FLOAT_EQ(c->sample(2.5f), 2.5f);
}

// Key times 0 and 2 with tangent x values 0.5 and 1.5 space the control points evenly, so s = t /
// 2 and y(s) = 3s^2(1-s) + s^3. This makes interpolate(0, 0.5) equal 0.375 + 0.125 = 0.5, and
// sample(1.0) reaches the same point.
TEST(Controller, Bezier) {
    Managed<BezierController> b(BezierController::create(2));
    b->setKeyframeTime(0, 0);
    b->setKeyframeValue(0, 0);
    b->setKeyframeTime(1, 2);
    b->setKeyframeValue(1, 1);
    b->setKeyframeOutTangent(0, 0.5f, 0.0f);
    b->setKeyframeInTangent(1, 1.5f, 1.0f);
    EXPECT_FLOAT_EQ(b->interpolate(0, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(b->interpolate(0, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(b->interpolate(0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(b->sample(1.0f), 0.5f);
    // s = 0.25: 3*s^2*u + s^3 with u = 0.75.
    EXPECT_FLOAT_EQ(b->sample(0.5f), 3 * 0.0625f * 0.75f + 0.015625f);
    // The tangent getters must return exactly what was set, in the same x, y order.
    float x, y;
    b->getKeyframeInTangent(1, x, y);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 1.0f);
    b->getKeyframeOutTangent(0, x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.0f);
}

// With two keyframes, index 2 is the first one out of range; every setter and getter, tangents
// included, reports the same message.
TEST(Controller, KeyframeIndexFaults) {
    Managed<BezierController> b(BezierController::create(2));
    float x, y;
    const std::string bad = "Keyframe index out of bounds";
    EXPECT_EQ(messageOf([&] { b->setKeyframeTime(2, 0); }), bad);
    EXPECT_EQ(messageOf([&] { b->getKeyframeTime(2); }), bad);
    EXPECT_EQ(messageOf([&] { b->setKeyframeValue(2, 0); }), bad);
    EXPECT_EQ(messageOf([&] { b->getKeyframeValue(9); }), bad);
    EXPECT_EQ(messageOf([&] { b->setKeyframeInTangent(2, 0, 0); }), bad);
    EXPECT_EQ(messageOf([&] { b->setKeyframeOutTangent(2, 0, 0); }), bad);
    EXPECT_EQ(messageOf([&] { b->getKeyframeInTangent(2, x, y); }), bad);
    EXPECT_EQ(messageOf([&] { b->getKeyframeOutTangent(2, x, y); }), bad);
}

// Component 1 has no controller and reads as 0. v[3] starts as 9 and must keep that value, showing
// that sample writes only three floats.
TEST(Animation, SamplesEveryComponentNullAsZero) {
    Managed<Animation> a(Animation::create(3));
    a->setComponentController(0, ConstantController::create(4));
    a->setComponentController(2, linear({{0, 0}, {1, 2}}));
    float v[4] = {9, 9, 9, 9};
    a->sample(0.5f, v);
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_EQ(v[3], 9.0f) << "writes exactly the component count";
}

// Index 2 is refused for a two-component animation before the null controller is considered.
TEST(Animation, Faults) {
    EXPECT_EQ(messageOf([] { Animation::create(0); }), "Can't create an animation with 0 components");
    Managed<Animation> a(Animation::create(2));
    EXPECT_EQ(messageOf([&] { a->getComponentController(2); }), "Component index out of bounds");
    EXPECT_EQ(messageOf([&] { a->setComponentController(2, nullptr); }), "Component index out of bounds");
}

// Replacing component 0 deletes the first constant at once. Leaving the scope deletes the
// animation and its two remaining controllers: 1 + 3 = 4 deletions in all.
TEST(Animation, OwnsItsControllers) {
    unsigned before = ObjectMonitor::getDeletedObjectCount();
    {
        Managed<Animation> a(Animation::create(2));
        a->setComponentController(0, ConstantController::create(1));
        // Replacing a controller releases the old one.
        a->setComponentController(0, ConstantController::create(2));
        EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), before + 1);
        a->setComponentController(1, ConstantController::create(3));
    }
    EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), before + 4);
}

// getValue checks the output pointer before it checks for an animation. A four-component animation
// is refused without replacing the current one, which is first null and later the three-component
// animation. A refcount of 2 means the attribute holds its own reference beside the Managed one.
TEST(Attribute, ValueAndFaults) {
    Managed<Attribute> attr(Attribute::create(3));
    float v[3];
    EXPECT_EQ(messageOf([&] { attr->getValue(0, nullptr); }), "values pointer was NULL");
    EXPECT_EQ(messageOf([&] { attr->getValue(0, v); }), "The attribute has no animation");
    EXPECT_EQ(messageOf([&] { attr->setAnimation(nullptr); }), "animation was NULL");
    Managed<Animation> four(constants({1, 2, 3, 4}));
    EXPECT_EQ(messageOf([&] { attr->setAnimation(four); }), "Invalid coponent count for animation");
    EXPECT_EQ(attr->getAnimation(), nullptr);
    Managed<Animation> three(constants({1, 2, 3}));
    attr->setAnimation(three);
    EXPECT_EQ(three->getRefCount(), 2u);
    EXPECT_EQ(messageOf([&] { attr->setAnimation(four); }), "Invalid coponent count for animation");
    EXPECT_EQ(attr->getAnimation(), (Animation*)three);
    attr->getValue(0, v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
}

// Each wrong count is refused and leaves the animation with only its Managed reference. An
// animation sized by componentCountOf is accepted, and the transformation adds one reference.
TEST(Transformation, CreationChecksComponentCounts) {
    const struct {
        Transformation::Type type;
        unsigned wrongCount;
        const char* message;
    } cases[] = {
        {Transformation::TYPE_LOOKAT, 8,
         "Creating a TYPE_LOOKAT transformation with an animation with wrong number of components"},
        {Transformation::TYPE_PERSPECTIVE, 3,
         "Creating a TYPE_PERSPECTIVE transformation with an animation with wrong number of components"},
        {Transformation::TYPE_MATRIX, 9,
         "Creating a TYPE_MATRIX transformation with an animation with wrong number of components"},
        {Transformation::TYPE_ROTATE, 3,
         "Creating a TYPE_ROTATE transformation with an animation with wrong number of components"},
        {Transformation::TYPE_TRANSLATE, 4,
         "Creating a TYPE_TRANSLATE transformation with an animation with wrong number of components"},
        {Transformation::TYPE_SCALE, 4,
         "Creating a TYPE_SCALE transformation with an animation with wrong number of components"},
        {Transformation::TYPE_SKEW, 3,
         "Creating a TYPE_SKEW transformation with an animation with wrong number of components"},
    };
    for (auto& c : cases) {
        Managed<Animation> a(Animation::create(c.wrongCount));
        EXPECT_EQ(messageOf([&] { Transformation::create(c.type, a); }), c.message);
        EXPECT_EQ(a->getRefCount(), 1u);
        Managed<Animation> right(Animation::create(Transformation::componentCountOf(c.type)));
        Managed<Transformation> t(Transformation::create(c.type, right));
        EXPECT_EQ(right->getRefCount(), 2u);
    }
    // A null animation and the type value 7 are each refused with their own message.
    EXPECT_EQ(messageOf([] { Transformation::create(Transformation::TYPE_SCALE, nullptr); }), "animation was NULL");
    Managed<Animation> a(Animation::create(3));
    EXPECT_EQ(messageOf([&] { Transformation::create((Transformation::Type)7, a); }), "invalid transformation type");
}

// expected is a scratch matrix whose builder methods return the built result. Rotate takes an axis
// and then an angle of 90; look-at takes eye, centre and up; perspective takes its four values in
// builder order.
TEST(Transformation, MatricesByType) {
    mat4 expected;
    {
        Managed<Animation> a(constants({1, 2, 3}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_TRANSLATE, a));
        expectNear(t->sample(0), expected.translation(1, 2, 3));
    }
    {
        Managed<Animation> a(constants({2, 3, 4}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_SCALE, a));
        expectNear(t->sample(0), expected.scale(2, 3, 4));
    }
    {
        Managed<Animation> a(constants({0, 0, 2, 90}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_ROTATE, a));
        expectNear(t->sample(0), expected.rotation(90, vec3(0, 0, 1)));
    }
    {
        Managed<Animation> a(constants({0, 0, 5, 0, 0, 0, 0, 1, 0}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_LOOKAT, a));
        expectNear(t->sample(0), expected.lookAt(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0)));
    }
    {
        Managed<Animation> a(constants({60, 1.5f, 0.1f, 100}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_PERSPECTIVE, a));
        expectNear(t->sample(0), expected.perspective(60, 1.5f, 0.1f, 100));
    }
    {
        // Component k = 4j + i lands in element 4i + j, so the sixteen values are read transposed:
        // component 1 goes to m[4] and component 4 to m[1].
        Managed<Animation> a(constants({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_MATRIX, a));
        mat4 m = t->sample(0);
        EXPECT_EQ(m.m[1], 4.0f);
        EXPECT_EQ(m.m[4], 1.0f);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_EQ(m.m[4 * i + j], (float)(4 * j + i));
    }
    {
        // A skew transformation is created with seven components, but sampling it throws.
        Managed<Animation> a(constants({1, 2, 3, 4, 5, 6, 7}));
        Managed<Transformation> t(Transformation::create(Transformation::TYPE_SKEW, a));
        EXPECT_EQ(messageOf([&] { t->sample(3); }), "skew transformation is not supported");
    }
}

// Components 1 and 2 stay null, so the translation is (value, 0, 0). x is owned by the animation
// and stays valid while a lives.
TEST(Transformation, TimeCache) {
    Managed<Animation> a(Animation::create(3));
    CountingController* x = new CountingController(1);
    a->setComponentController(0, x);
    Managed<Transformation> t(Transformation::create(Transformation::TYPE_TRANSLATE, a));
    mat4 id;
    id.identity();
    // No controller is called for -1.0005, so a fresh transformation already holds an identity
    // result for a time near -1.
    EXPECT_EQ(t->sample(-1.0005f), id);
    EXPECT_EQ(x->calls, 0) << "a fresh transformation answers t near -1 from its cache";
    mat4 at2 = t->sample(2.0f);
    EXPECT_EQ(x->calls, 1);
    // After the value changes to 5, a time 0.0005 past the last sample still returns the cached
    // matrix. At 2.002 the matrix is recomputed and puts 5 in m[12], the x translation.
    x->value = 5;
    EXPECT_EQ(t->sample(2.0005f), at2);
    EXPECT_EQ(x->calls, 1);
    mat4 later = t->sample(2.002f);
    EXPECT_EQ(x->calls, 2);
    EXPECT_EQ(later.m[12], 5.0f);
}
