/*
 * Exercises the transform hierarchy: world matrices and scale kinds, inverses, re-parenting and
 * its messages, path lookup, the stored form, and the repair that runs after loading. Recording
 * callbacks registered in the fixture's SetUp append to one static log, which TakeHeard copies and
 * empties, so a message test drains the log after building its hierarchy and again after the
 * action it measures. The matrix tests compare the cached results with a plain recursive product
 * of the local values. The last fixture writes transforms to a temporary scene file, destroys the
 * originals and loads them back, which puts the repair code on the real loading path.
 */
#include "Runtime/Core/Files/File.h"
#include "Runtime/Player/RectTransform.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ObjectStateCopy.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Writer/SerializedFileWriter.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// What the recording components heard: message, receiving game object's name and, for
// "OnTransformChanged", the mask.
struct Heard
{
    std::string message;
    std::string receiver;
    // Stays 0 for a message that carries no int, so expected entries for those messages are
    // written with 0.
    int mask;
    // Needed by the vector comparisons in the message tests and by the std::count in
    // ReparentingEdgeCases.
    bool operator==(const Heard& other) const
    {
        return message == other.message && receiver == other.receiver && mask == other.mask;
    }
};

// The callbacks are plain function pointers and cannot reach the fixture, so they share this log
// instead. It outlives a single test, which is why SetUp empties it.
std::vector<Heard>& HeardLog()
{
    static std::vector<Heard> log;
    return log;
}

// The label is a template argument, so each registration gets a function of its own that knows
// which message it stands for without captured state. The cast to Component relies on SetUp
// registering these callbacks for RecordingBehaviour alone.
template<const char* Name>
void Record(Object* receiver, int, MessageData& data)
{
    // The message data is read as an int only when it is tagged as one; the other registrations
    // pass no parameter.
    const int mask = data.type == kMessageParameterInt ? data.GetInt() : 0;
    HeardLog().push_back({Name, static_cast<Component*>(receiver)->GetName(), mask});
}

// Named arrays with static storage, because a string literal cannot be a template argument for
// Record.
constexpr char kChanged[] = "changed";
constexpr char kBefore[] = "before";
constexpr char kParent[] = "parent";
constexpr char kChildren[] = "children";

// Lets a failed comparison print readable entries. The mask comes out in decimal: 0x2B shows as
// 43.
std::ostream& operator<<(std::ostream& out, const Heard& heard)
{
    return out << heard.message << " " << heard.receiver << " " << heard.mask;
}

// Builds small hierarchies for the tests and collects the messages they cause. Objects from Make
// and MakeListening start out inactive, so a test about activation or root lookup has to call
// SetActive(true) itself.
class TransformTest : public PlayerTest
{
protected:
    // The order matters: the base fixture comes up first, the four callbacks are registered next,
    // and the handler tables are built last so that they can take the callbacks in.
    void SetUp() override
    {
        PlayerTest::SetUp();
        RegisterMessageCallback(RecordingBehaviour::kClassID, kTransformChanged, &Record<kChanged>, kMessageParameterInt);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kBeforeTransformParentChanged, &Record<kBefore>,
                                kMessageParameterNone);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kTransformParentChanged, &Record<kParent>,
                                kMessageParameterNone);
        RegisterMessageCallback(RecordingBehaviour::kClassID, kTransformChildrenChanged, &Record<kChildren>,
                                kMessageParameterNone);
        BuildMessageHandlerTables();
        // Entries left by an earlier test in the same process would otherwise count towards this
        // one.
        HeardLog().clear();
    }

    // A game object with a Transform, placed under parent with its local values kept.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(AddComponentWithScriptClass(*gameObject, Transform::kClassID));
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kLocalPositionStays);
        return *transform;
    }
    // The same with a component that records the transform messages.
    Transform& MakeListening(const char* name, Transform* parent = nullptr)
    {
        // The recorder is added after the transform has been placed, so the new object does not
        // record its own attachment. A listening parent does hear that its children changed, hence
        // the bare TakeHeard() calls once a hierarchy is built.
        Transform& transform = Make(name, parent);
        AddComponentWithScriptClass(*transform.GetGameObjectPtr(), RecordingBehaviour::kClassID);
        return transform;
    }
    // Copies the log and empties it, so the next call returns just what was heard in between.
    // Called without using the result, it discards the messages of the setup.
    static std::vector<Heard> TakeHeard()
    {
        std::vector<Heard> heard = HeardLog();
        HeardLog().clear();
        return heard;
    }
};

// The tolerance is absolute for components up to 1 in size and relative above that: with the
// default 1e-4, an expected 9 may be off by 9e-4, an expected 0 by 1e-4.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance * std::max(1.0f, std::fabs(expected[i]))) << "component " << i;
}

// ---------------------------------------------------------------------------------------------------
// Scale and transform kinds

TEST_F(TransformTest, ScaleKindClassifiesWithinTheTolerance)
{
    // The kinds are written as numbers: 0 no scale, 1 uniform, 2 non-uniform, and 4 added for an
    // odd count of negative components. So (-1, -1, -1) is 2 + 4 = 6 although its components are
    // equal, while the two negatives of (-1, -1, 1) cancel and leave 2. A deviation of 0.00005
    // from 1 still counts as no scale.
    struct Case
    {
        Vector3f scale;
        uint8_t kind;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1.00005f), 0}, {Vector3f(2, 2, 2), 1},  {Vector3f(-1, -1, -1), 6},
        {Vector3f(2, 2, -2), 6},       {Vector3f(-1, -1, 1), 2}, {Vector3f(1, 2, 3), 2},
    };
    // One transform serves all the cases, so the kind has to follow each new scale and not keep
    // bits of the one before.
    Transform& transform = Make("scaled");
    for (const Case& c : cases)
    {
        transform.SetLocalScale(c.scale);
        EXPECT_EQ(c.kind, transform.GetScaleKind()) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

// The leaf itself is never scaled; its kind comes wholly from the two transforms above it. Every
// change above therefore has to reach a leaf whose matrix was already calculated.
TEST_F(TransformTest, MirroringBitIsTheParityOfTheNegativeScalesAlongTheChain)
{
    Transform& outer = Make("outer");
    Transform& inner = Make("inner", &outer);
    Transform& leaf = Make("leaf", &inner);
    inner.SetLocalScale(Vector3f(-1, 1, 1));
    Matrix4x4f matrix;
    EXPECT_EQ(kNonUniformScaleTransform | kOddNegativeScaleTransform, leaf.CalculateTransformMatrix(matrix));
    outer.SetLocalScale(Vector3f(-1, 1, 1));
    // Two mirrored ancestors cancel out, so the odd bit goes, but the chain stays non-uniform.
    EXPECT_EQ(kNonUniformScaleTransform, leaf.CalculateTransformMatrix(matrix));
    Vector3f position;
    Quaternionf rotation;
    // This call returns a kind too, and it must agree with the one from the matrix calculation.
    EXPECT_EQ(kNonUniformScaleTransform, leaf.GetPositionRotationAndKind(position, rotation));
    outer.SetLocalScale(Vector3f(3, 3, 3));
    inner.SetLocalScale(Vector3f(1, 1, 1));
    // With inner back at (1, 1, 1) and outer at (3, 3, 3), the non-uniform bit must disappear as
    // well: the kind is combined anew and does not just gather bits.
    EXPECT_EQ(kUniformScaleTransform, leaf.CalculateTransformMatrix(matrix));
}

// ---------------------------------------------------------------------------------------------------
// Cached world matrices against a naive recomputation

Matrix4x4f NaiveWorldMatrix(const Transform& transform)
{
    // Multiplies the father's world matrix by the local one, recursing to the root. Nothing is
    // stored between calls, so the result depends on the current local values alone and cannot go
    // stale.
    Matrix4x4f local;
    local.SetTRS(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    Transform* father = transform.GetParent();
    if (father == nullptr)
        return local;
    Matrix4x4f world;
    MultiplyMatrices4x4(NaiveWorldMatrix(*father), local, world);
    return world;
}

// Folds the scale kinds from the transform up to its root, the counterpart of NaiveWorldMatrix for
// the returned kind.
uint8_t NaiveKind(const Transform& transform)
{
    uint8_t kind = transform.GetScaleKind();
    for (Transform* father = transform.GetParent(); father != nullptr; father = father->GetParent())
        kind = CombineTransformKinds(kind, father->GetScaleKind());
    return kind;
}

// Compares matrix, kind and position with the naive results. The tolerance of 2e-3 leaves room for
// float error that builds up along a chain. The ASSERT macros leave this function only, so a
// caller that wants to stop as well wraps the call in ASSERT_NO_FATAL_FAILURE.
void ExpectMatchesNaive(Transform& transform)
{
    Matrix4x4f cached;
    const uint8_t kind = transform.CalculateTransformMatrix(cached);
    const Matrix4x4f naive = NaiveWorldMatrix(transform);
    for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(naive[i], cached[i], 2e-3f * std::max(1.0f, std::fabs(naive[i])))
            << "element " << i << " of " << transform.GetName() << " at depth " << transform.GetHierarchyDepth();
    ASSERT_EQ(NaiveKind(transform), kind) << transform.GetName();
    // GetPosition is checked apart from the matrix because it walks the local values and does not
    // read the cache, as the animation test below shows.
    ExpectNear(naive.GetPosition(), transform.GetPosition(), 2e-3f);
}

TEST_F(TransformTest, CachedWorldMatricesMatchANaiveRecomputationOverRandomReparenting)
{
    // The fixed seed makes a failure repeatable with the same build. The distribution's mapping
    // and the evaluation order of function arguments are up to the implementation, so another
    // toolchain may run through a different sequence.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomRotation = [&] { return Normalize(Quaternionf(unit(random), unit(random), unit(random), unit(random))); };
    // Covers the four situations in turn: no scale, uniform, non-uniform and mirrored. No
    // component gets closer to 0 than 0.5, because a father with a zero scale cannot be inverted
    // and a move that keeps the world position would have no solution.
    auto randomScale = [&] {
        switch (random() % 4)
        {
            case 0: return Vector3f(1, 1, 1);
            case 1: { const float s = 0.5f + std::fabs(unit(random)); return Vector3f(s, s, s); }
            case 2: return Vector3f(0.5f + std::fabs(unit(random)), 0.5f + std::fabs(unit(random)), 1.0f);
            default: return Vector3f(-1.0f, 1.0f, 0.75f);
        }
    };

    // All names are stored before the first object is made, so the c_str() pointers handed to Make
    // stay valid to the end of the test.
    std::vector<std::string> names;
    std::vector<Transform*> transforms;
    for (int i = 0; i < 40; ++i)
        names.push_back("t" + std::to_string(i));
    for (int i = 0; i < 40; ++i)
    {
        // The test for i > 0 comes first because the modulo below would otherwise divide by the
        // size of an empty vector. About three in four of the later transforms get a parent,
        // picked from those already made, so the start hierarchy cannot hold a cycle.
        Transform* parent = i > 0 && random() % 4 != 0 ? transforms[random() % transforms.size()] : nullptr;
        Transform& transform = Make(names[i].c_str(), parent);
        transform.SetLocalPositionRotationScale(Vector3f(unit(random), unit(random), unit(random)) * 3.0f,
                                                randomRotation(), randomScale());
        transforms.push_back(&transform);
    }

    // Each step makes one random change and then probes a few transforms. The probes also fill
    // caches, so later changes have to invalidate matrices that really are in use.
    for (int step = 0; step < 400; ++step)
    {
        Transform& target = *transforms[random() % transforms.size()];
        switch (random() % 6)
        {
            case 0:
            {
                // May pick the target itself or something below it; those moves have to be
                // refused.
                Transform* parent = random() % 5 == 0 ? nullptr : transforms[random() % transforms.size()];
                const bool keepWorld = random() % 2 == 0;
                const Vector3f before = target.GetPosition();
                // Worked out before the move, since SetParent changes the very chain that
                // IsChildOf follows. The comparison below also needs IsChildOf to hold for a
                // transform and itself, because parent can be the target.
                const bool allowed = parent == nullptr || !parent->IsChildOf(&target);
                const bool moved = target.SetParent(parent, keepWorld ? Transform::kWorldPositionStays
                                                                        : Transform::kLocalPositionStays);
                ASSERT_EQ(allowed, moved);
                // Position is the one world value compared here. Below a rotated father with
                // non-uniform scale, the old world matrix may have no exact equivalent as a local
                // position, rotation and scale.
                if (moved && keepWorld)
                    ExpectNear(before, target.GetPosition(), 2e-3f);
                break;
            }
            case 1: target.SetLocalPosition(Vector3f(unit(random), unit(random), unit(random)) * 3.0f); break;
            case 2: target.SetLocalRotation(randomRotation()); break;
            case 3: target.SetLocalScale(randomScale()); break;
            case 4:
                // Animation writes announce themselves in one pass from the top.
                target.SetLocalPositionWithoutNotification(Vector3f(unit(random), unit(random), unit(random)));
                // Writes without notification leave cached matrices as they are. If the pass over
                // the roots below were left out, the probes would compare new local values with
                // old matrices.
                target.SetLocalScaleWithoutNotification(randomScale());
                for (Transform* transform : transforms)
                    if (transform->GetParent() == nullptr)
                        transform->SendPendingTransformChanged();
                break;
            // Changes the order among siblings and no placement, so the matrices must come out as
            // before.
            default: target.SetAsFirstSibling(); break;
        }
        for (int probe = 0; probe < 3; ++probe)
            ASSERT_NO_FATAL_FAILURE(ExpectMatchesNaive(*transforms[random() % transforms.size()]));
    }
    // Three probes a step can miss a transform for a long time; this sweep covers all 40 at the
    // end.
    for (Transform* transform : transforms)
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesNaive(*transform));
}

// Builds a chain of 70 links, long enough to leave the iterative walk. Link 10 is mirrored, so the
// non-uniform and odd bits also have to travel through the deep walk to the last link.
TEST_F(TransformTest, ChainsDeeperThanTheIterativeWalkUseTheDeepWalk)
{
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i)
        names.push_back("d" + std::to_string(i));
    std::vector<Transform*> chain;
    for (int i = 0; i < 70; ++i)
    {
        Transform& transform = Make(names[i].c_str(), chain.empty() ? nullptr : chain.back());
        transform.SetLocalPositionRotationScale(Vector3f(0.1f, 0, 0), EulerToQuaternion(Vector3f(0, 0.05f, 0)),
                                                i == 10 ? Vector3f(-1, 1, 1) : Vector3f(1, 1, 1));
        chain.push_back(&transform);
    }
    ExpectMatchesNaive(*chain.back());
    // The check above has filled the cache at the far end. Moving the front link must invalidate
    // it through all the links between, which is tested in the middle and at the end.
    chain.front()->SetLocalPosition(Vector3f(5, 0, 0));
    ExpectMatchesNaive(*chain[40]);
    ExpectMatchesNaive(*chain.back());
}

// Separates two ways of reading a placement: GetPosition walks the local values and sees a silent
// write at once, while the cached matrix keeps its old value until the change is announced.
TEST_F(TransformTest, AnimationWritesShowInWalksButNotInTheCachedMatrixUntilAnnounced)
{
    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    Matrix4x4f matrix;
    // Fills the child's cache; without this call there would be no old matrix to observe further
    // down.
    child.CalculateTransformMatrix(matrix);

    parent.SetLocalPositionWithoutNotification(Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(1, 2, 3), child.GetPosition());
    child.CalculateTransformMatrix(matrix);
    EXPECT_EQ(Vector3f(0, 0, 0), matrix.GetPosition());

    // Announcing does two things: it invalidates the matrices below the parent, and it empties the
    // parent's pending mask.
    parent.SendPendingTransformChanged();
    child.CalculateTransformMatrix(matrix);
    EXPECT_EQ(Vector3f(1, 2, 3), matrix.GetPosition());
    EXPECT_EQ(0, parent.GetPendingChangeMask());

    // The same rotation and its negation are no change; neither is a move below the tolerance.
    parent.SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, -1));
    // The difference of 0.000001 can be represented in a float at 3, so it is the tolerance and
    // not rounding that makes this no change.
    parent.SetLocalPositionWithoutNotification(Vector3f(1, 2, 3.000001f));
    EXPECT_EQ(0, parent.GetPendingChangeMask());
    parent.SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    EXPECT_EQ(kScaleChanged, parent.GetPendingChangeMask());
    // The scale kind follows the silent write at once, although the change itself is still
    // pending.
    EXPECT_EQ(kUniformScaleTransform, parent.GetScaleKind());
}

// ---------------------------------------------------------------------------------------------------
// World values and inverses

TEST_F(TransformTest, PointsAndDirectionsRoundTripThroughTheHierarchy)
{
    // The non-uniform scale sits in the child, below a root with uniform scale. That combination
    // gives no shear, so the inverse calls can be expected to bring the points back.
    Transform& root = Make("root");
    Transform& child = Make("child", &root);
    root.SetLocalPositionRotationScale(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.4f)), Vector3f(2, 2, 2));
    child.SetLocalPositionRotationScale(Vector3f(-1, 0, 4), EulerToQuaternion(Vector3f(0.7f, 0, 0.2f)), Vector3f(1, 3, 0.5f));

    const Vector3f point(0.5f, -2.0f, 1.5f);
    ExpectNear(point, child.InverseTransformPoint(child.TransformPoint(point)));
    ExpectNear(child.GetLocalToWorldMatrix().MultiplyPoint3(point), child.TransformPoint(point));
    ExpectNear(child.GetWorldToLocalMatrix().MultiplyPoint3(point), child.InverseTransformPoint(point));
    // Directions take the rotations and leave out scale and position. The length therefore stays
    // at sqrt(6.5), about 2.55, even though the world scale is (2, 6, 1).
    ExpectNear(point, child.InverseTransformDirection(child.TransformDirection(point)));
    EXPECT_NEAR(Magnitude(point), Magnitude(child.TransformDirection(point)), 1e-4f);

    child.SetPosition(Vector3f(7, 8, 9));
    ExpectNear(Vector3f(7, 8, 9), child.GetPosition());
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.1f, 0.2f, 0.3f));
    child.SetRotation(rotation);
    const Quaternionf world = child.GetRotation();
    // A quaternion and its negation are the same rotation, so the size of the dot product is
    // compared and its sign ignored.
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, world)), 1e-5f);

    // The local point offset lands on the world point.
    child.SetPositionWithLocalOffset(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ExpectNear(Vector3f(0, 0, 0), child.TransformPoint(Vector3f(1, 1, 1)));

    // Uniform world scale 2 in the root: lossy scale is 2 times the child's own.
    ExpectNear(Vector3f(2, 6, 1), child.GetWorldScaleLossy(), 1e-3f);
}

// A uniform scale stays inside the world matrix and is also reported as a number; a non-uniform
// one is taken out of the world matrix and handed back as a matrix of its own.
TEST_F(TransformTest, SplitScaleSeparatesNonUniformScaleFromTheWorldMatrix)
{
    Transform& root = Make("root");
    Transform& child = Make("child", &root);
    root.SetLocalPositionRotationScale(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.1f)), Vector3f(2, 2, 2));
    child.SetLocalPositionRotationScale(Vector3f(0, 1, 0), EulerToQuaternion(Vector3f(0, 0.3f, 0)), Vector3f(3, 3, 3));

    Matrix4x4f world, scale;
    float uniform = 0.0f;
    EXPECT_EQ(kUniformScaleTransform, child.CalculateTransformMatrixSplitScale(world, scale, uniform));
    // Root 2 times child 3. The scale matrix is then the identity, and the world matrix is the
    // full one.
    EXPECT_NEAR(6.0f, uniform, 1e-5f);
    EXPECT_TRUE(scale.IsIdentity(1e-6f));
    EXPECT_TRUE(CompareApproximately(child.GetLocalToWorldMatrix(), world, 1e-4f));

    // One non-uniform transform in the chain switches the whole result: the world matrix loses its
    // scale, including the child's uniform 3, and the uniform factor reads 1.
    root.SetLocalScale(Vector3f(1, 2, 1));
    EXPECT_EQ(kNonUniformScaleTransform, child.CalculateTransformMatrixSplitScale(world, scale, uniform));
    EXPECT_EQ(1.0f, uniform);
    EXPECT_TRUE(CompareApproximately(child.GetLocalToWorldMatrixNoScale(), world, 1e-4f));
    Matrix4x4f recombined;
    // The scale must be applied first, so it stands on the right; the product then gives the full
    // matrix again.
    MultiplyMatrices4x4(world, scale, recombined);
    EXPECT_TRUE(CompareApproximately(child.GetLocalToWorldMatrix(), recombined, 1e-4f));

    Matrix4x4f baked;
    // Despite the name of the call, the matrix it fills is the scale part, equal to the one from
    // the split above. With no scale in the chain it is the identity.
    EXPECT_EQ(kNonUniformScaleTransform, child.CalculateWorldMatrixAndScaleKind(baked));
    EXPECT_TRUE(CompareApproximately(scale, baked, 1e-4f));
    root.SetLocalScale(Vector3f(1, 1, 1));
    child.SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(kNoScaleTransform, child.CalculateWorldMatrixAndScaleKind(baked));
    EXPECT_TRUE(baked.IsIdentity(1e-6f));
}

// Dividing by a zero scale would give infinity or NaN. The inverse scale counts as 0 instead: (2,
// 5, 8) through (2, 0, 4) becomes (1, 0, 2), and the y entry on the diagonal of the inverse
// matrix, element 5, is 0.
TEST_F(TransformTest, InverseThroughAZeroScaleGivesZeroInThatCoordinate)
{
    Transform& transform = Make("flat");
    transform.SetLocalScale(Vector3f(2, 0, 4));
    EXPECT_EQ(Vector3f(1, 0, 2), transform.InverseTransformPoint(Vector3f(2, 5, 8)));
    EXPECT_EQ(0.0f, transform.GetWorldToLocalMatrix()[5]);
}

// A zero quaternion has no direction to normalise and becomes the identity, while (0, 0, 2, 0) is
// divided by its length of 2. The 90 passed to SetEulerAngles is a quarter turn about y, which
// takes the x axis to -z.
TEST_F(TransformTest, RotationSettersNormaliseAndEulerAnglesAreDegrees)
{
    Transform& transform = Make("turned");
    transform.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::Identity(), transform.GetLocalRotation());
    transform.SetLocalRotation(Quaternionf(0, 0, 2, 0));
    EXPECT_EQ(Quaternionf(0, 0, 1, 0), transform.GetLocalRotation());
    transform.SetEulerAngles(Vector3f(0, 90, 0));
    ExpectNear(Vector3f(0, 0, -1), transform.TransformDirection(Vector3f(1, 0, 0)));
}

// ---------------------------------------------------------------------------------------------------
// Re-parenting and its messages

TEST_F(TransformTest, ReparentingKeepsTheWorldPlacementOrTheLocalValues)
{
    Transform& parent = Make("parent");
    parent.SetLocalPositionRotationScale(Vector3f(10, 0, 0), EulerToQuaternion(Vector3f(0, 1.0f, 0)), Vector3f(2, 2, 2));
    Transform& child = Make("child");
    child.SetLocalPositionRotationScale(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.5f, 0, 0)), Vector3f(4, 4, 4));
    // Read before the move, as the world rotation that has to survive it.
    const Quaternionf rotation = child.GetRotation();

    ASSERT_TRUE(child.SetParent(&parent, Transform::kWorldPositionStays));
    ExpectNear(Vector3f(1, 2, 3), child.GetPosition());
    EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, child.GetRotation())), 1e-5f);
    ExpectNear(Vector3f(4, 4, 4), child.GetWorldScaleLossy(), 1e-3f);
    // World scale 4 below a father of scale 2 leaves a local scale of 2.
    ExpectNear(Vector3f(2, 2, 2), child.GetLocalScale(), 1e-4f);

    Transform& other = Make("other");
    const Vector3f local = child.GetLocalPosition();
    ASSERT_TRUE(child.SetParent(&other, Transform::kLocalPositionStays));
    // Compared exactly: in this mode the stored position is left alone and not recalculated.
    EXPECT_EQ(local, child.GetLocalPosition());
    EXPECT_EQ(&other, child.GetParent());
    // A move has to update both lists, taking the child out of the old father's and entering it in
    // the new one's.
    EXPECT_EQ(0, parent.GetChildCount());
    EXPECT_EQ(0, other.FindChildSlot(&child));
}

// The whole subtree first hears the message sent before the change, from the top down. Then each
// transform gets its change mask followed by its parent message, and at the end the old and the
// new father hear about their children. The mask 0x2B is parent 0x20, scale 0x08, rotation 0x02
// and position 0x01; a transform further down gets the same with the ancestor bit 0x100 added.
TEST_F(TransformTest, ReparentingSendsItsMessagesInOrder)
{
    Transform& oldFather = MakeListening("old");
    Transform& newFather = MakeListening("new");
    Transform& moved = MakeListening("moved", &oldFather);
    MakeListening("below", &moved);
    // Drops the message that "old" received when "moved" was attached to it.
    TakeHeard();

    ASSERT_TRUE(moved.SetParent(&newFather, Transform::kLocalPositionStays));
    const std::vector<Heard> expected = {
        {kBefore, "moved", 0},   {kBefore, "below", 0},   {kChanged, "moved", 0x2B}, {kParent, "moved", 0},
        {kChanged, "below", 0x12B}, {kParent, "below", 0}, {kChildren, "old", 0},     {kChildren, "new", 0},
    };
    EXPECT_EQ(expected, TakeHeard());
}

// Covers moves that are refused and moves that end where they began. The steps build on each
// other: the order left by the second one decides the order of the messages in the third.
TEST_F(TransformTest, ReparentingEdgeCases)
{
    Transform& root = MakeListening("root");
    Transform& first = MakeListening("first", &root);
    Transform& second = MakeListening("second", &root);
    Transform& grandchild = MakeListening("grandchild", &first);
    TakeHeard();

    // Onto its own descendant, or itself: refused, nothing heard.
    EXPECT_FALSE(root.SetParent(&grandchild, Transform::kWorldPositionStays));
    EXPECT_FALSE(root.SetParent(&root, Transform::kWorldPositionStays));
    EXPECT_TRUE(TakeHeard().empty());
    EXPECT_EQ(nullptr, root.GetParent());

    // Onto the same father: moves to the end, and every message is sent.
    ASSERT_TRUE(first.SetParent(&root, Transform::kWorldPositionStays));
    EXPECT_EQ(&second, root.GetChild(0));
    EXPECT_EQ(&first, root.GetChild(1));
    const std::vector<Heard> heard = TakeHeard();
    // The same object is both the old and the new father, so it hears the message twice.
    EXPECT_EQ(2, std::count(heard.begin(), heard.end(), Heard{kChildren, "root", 0}));

    // A root to no father: no children message.
    ASSERT_TRUE(root.SetParent(nullptr, Transform::kWorldPositionStays));
    // The root did not move, so its mask is the parent bit 0x20 alone. The transforms below get
    // 0x121: the ancestor bit, the parent bit and a position bit. "second" comes before "first"
    // because the step above moved "first" to the end.
    const std::vector<Heard> expected = {
        {kBefore, "root", 0},        {kBefore, "second", 0},      {kBefore, "first", 0},
        {kBefore, "grandchild", 0},  {kChanged, "root", 0x20},    {kParent, "root", 0},
        {kChanged, "second", 0x121}, {kParent, "second", 0},      {kChanged, "first", 0x121},
        {kParent, "first", 0},       {kChanged, "grandchild", 0x121}, {kParent, "grandchild", 0},
    };
    EXPECT_EQ(expected, TakeHeard());
}

// Two reasons for a refusal: a call made from a callback while the father is being deactivated,
// and a new father whose game object is about to be destroyed. In both cases the child stays where
// it was.
TEST_F(TransformTest, ReparentingIsRefusedWhileAFatherIsBeingActivatedOrTheObjectDestroyed)
{
    Transform& father = Make("father");
    Transform& child = Make("child", &father);
    Transform& other = Make("other");
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(
        AddComponentWithScriptClass(*child.GetGameObjectPtr(), RecordingBehaviour::kClassID));
    // Both objects must be active first; otherwise switching the father off would not deactivate
    // the child and the callback would not run.
    father.GetGameObjectPtr()->SetActive(true);
    child.GetGameObjectPtr()->SetActive(true);
    // Starts as true, so the check below also fails if the callback does not run at all.
    bool result = true;
    behaviour->onDeactivate = [&] { result = child.SetParent(&other, Transform::kWorldPositionStays); };
    reports.Clear();

    father.GetGameObjectPtr()->SetActive(false);
    EXPECT_FALSE(result);
    EXPECT_EQ(&father, child.GetParent());
    ASSERT_EQ(1u, reports.Reports().size());
    EXPECT_EQ("Cannot change GameObject hierarchy while activating or deactivating the parent.",
              reports.Reports()[0].message);
    // The report names the transform that was to be moved, not its father.
    EXPECT_EQ(child.GetInstanceID(), reports.Reports()[0].instanceID);

    // The callback refers to local variables of this test, so it is taken off before a later
    // deactivation could run it after they are gone.
    behaviour->onDeactivate = nullptr;
    other.GetGameObjectPtr()->WillDestroyGameObject();
    EXPECT_FALSE(child.SetParent(&other, Transform::kWorldPositionStays));
    EXPECT_EQ(&father, child.GetParent());
}

// Compares what the listeners hear with what really changes in the father's list, for a new
// sibling order and for removal with and without messages.
TEST_F(TransformTest, FirstSiblingAndRemovalFromTheFather)
{
    Transform& root = MakeListening("root");
    Transform& a = MakeListening("a", &root);
    Transform& b = MakeListening("b", &root);
    Transform& c = MakeListening("c", &root);
    TakeHeard();

    // Already first, or a root: nothing.
    a.SetAsFirstSibling();
    root.SetAsFirstSibling();
    EXPECT_TRUE(TakeHeard().empty());

    // The last child goes to the front and the others move down one slot: a, b, c becomes c, a, b.
    // The father gets no children message for this.
    c.SetAsFirstSibling();
    EXPECT_EQ(&c, root.GetChild(0));
    EXPECT_EQ(&a, root.GetChild(1));
    EXPECT_EQ(&b, root.GetChild(2));
    // The sibling order counts as a parent change for the game object's own listeners.
    EXPECT_EQ((std::vector<Heard>{{kChanged, "c", 0x80}, {kParent, "c", 0}}), TakeHeard());

    // Takes b out of the father's list only; b still names root as its parent afterwards, and a
    // caller has to deal with that link. The argument decides whether messages are sent, not
    // whether the child is removed.
    b.RemoveFromParent(true);
    EXPECT_EQ(2, root.GetChildCount());
    EXPECT_EQ(&root, b.GetParent());
    EXPECT_EQ((std::vector<Heard>{{kBefore, "b", 0}, {kChanged, "b", 0x20}, {kParent, "b", 0}, {kChildren, "root", 0}}),
              TakeHeard());
    a.RemoveFromParent(false);
    EXPECT_EQ(1, root.GetChildCount());
    EXPECT_TRUE(TakeHeard().empty());
}

// A change is sent down from where it was made, and the masks further down combine what came from
// above with what was pending there.
TEST_F(TransformTest, ChangeMasksReachTheSubtreeWithTheAncestorBits)
{
    Transform& root = MakeListening("root");
    Transform& child = MakeListening("child", &root);
    MakeListening("leaf", &child);
    TakeHeard();

    root.SetLocalRotation(EulerToQuaternion(Vector3f(0, 1, 0)));
    // The root reports its rotation, 2. Turning a father also moves what hangs below it, so the
    // others get 0x100 + 0x02 + 0x01 = 0x103.
    EXPECT_EQ((std::vector<Heard>{{kChanged, "root", 2}, {kChanged, "child", 0x103}, {kChanged, "leaf", 0x103}}),
              TakeHeard());

    // A child with pending changes of its own reports them without the ancestor bit.
    child.SetLocalScaleWithoutNotification(Vector3f(3, 3, 3));
    root.SetLocalPosition(Vector3f(1, 0, 0));
    // The child joins its own pending scale, 0x08, with the position change from above, 0x01. The
    // leaf inherits both bits and adds the ancestor bit, which gives 0x109.
    EXPECT_EQ((std::vector<Heard>{{kChanged, "root", 1}, {kChanged, "child", 0x09}, {kChanged, "leaf", 0x109}}),
              TakeHeard());
    // This flag is separate from the pending mask: it is still set after the change has been
    // announced.
    EXPECT_TRUE(child.GetChangedFlag());
}

// ---------------------------------------------------------------------------------------------------
// Paths

TEST_F(TransformTest, RelativePathsFindChildrenFathersAndRoots)
{
    // Two children share the name "a" and only the second has a child, which lets the cases tell
    // the first match from a search that goes on to later siblings.
    Transform& root = Make("root");
    Transform& a1 = Make("a", &root);
    Transform& a2 = Make("a", &root);
    Transform& b = Make("b", &a2);
    Transform& other = Make("other");
    // Paths that start again from the roots find active objects only, so the objects are switched
    // on for "/root/a/b" and "a//other".
    root.GetGameObjectPtr()->SetActive(true);
    a1.GetGameObjectPtr()->SetActive(true);
    a2.GetGameObjectPtr()->SetActive(true);
    b.GetGameObjectPtr()->SetActive(true);
    other.GetGameObjectPtr()->SetActive(true);

    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    // "a" gives the first match, but "a/b" has to go back to the second "a" because the first has
    // no child "b". An empty path is the transform itself. A double slash restarts the search at
    // the roots. ".." above a root finds nothing, and neither "." nor "..x" has a special meaning.
    // Names must match in full: "ab" does not find "a".
    const Case cases[] = {
        {&root, "", &root},       {&root, "..", nullptr},   {&b, "..", &a2},         {&b, "../..", &root},
        {&root, "a", &a1},        {&root, "a/b", &b},       {&root, "a//other", &other}, {&root, "a/c", nullptr},
        {&root, ".", nullptr},    {&b, "..x", nullptr},     {&root, "/root/a/b", &b}, {&root, "ab", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.from->FindRelativeTransformWithPath(c.path)) << c.path;
}

// The name of a root needs no slash after it: "Abc" is split into the root "Ab" and the remaining
// path "c". A path with a leading slash has to begin at a root, so "/c" does not find the child.
TEST_F(TransformTest, RootPathMatchesANamePrefixAndOnlyActiveObjects)
{
    Transform& ab = Make("Ab");
    Transform& c = Make("c", &ab);
    Transform& hidden = Make("hidden");
    ab.GetGameObjectPtr()->SetActive(true);
    c.GetGameObjectPtr()->SetActive(true);

    EXPECT_EQ(&c, FindActiveTransformWithPath("Abc"));
    EXPECT_EQ(&ab, FindActiveTransformWithPath("/Ab"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("/c"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("hidden"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("/"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath(nullptr));
    EXPECT_EQ(nullptr, ab.FindRelativeTransformWithPath(nullptr));
    // The root is still active here, so this shows that the transform found at the end of the path
    // must be active too.
    c.GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("Ab/c"));
    (void)hidden;
}

// ---------------------------------------------------------------------------------------------------
// Serialized form and repair

TEST_F(TransformTest, SerializedBytesHoldTheLocalValuesThenTheHierarchy)
{
    Transform& father = Make("father");
    Transform& transform = Make("transform", &father);
    Transform& child = Make("child", &transform);
    transform.SetLocalPositionRotationScale(Vector3f(1, 2, 3), Quaternionf(0, 1, 0, 0), Vector3f(4, 5, 6));

    // Temporary memory is enough, as the buffer is compared and read back within this test.
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(transform, bytes, 0);
    const int32_t gameObjectID = transform.GetGameObjectPtr()->GetInstanceID();
    std::vector<uint8_t> expected;
    // Appends the raw bytes of a value, so the argument's type sets the width: put(0) adds a
    // four-byte int.
    auto put = [&](const auto& value) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        expected.insert(expected.end(), p, p + sizeof(value));
    };
    // A reference takes two ints, the instance ID and a second one that is 0 here.
    put(gameObjectID);
    put(0);
    // Rotation comes first, as x, y, z, w, followed by position and scale. The child count and the
    // references come after these ten floats.
    for (float value : {0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        put(value);
    put(1);
    put(child.GetInstanceID());
    put(0);
    put(father.GetInstanceID());
    put(0);
    // Must stop the test on a mismatch, because the memcmp below reads expected.size() bytes from
    // both buffers.
    ASSERT_EQ(expected.size(), bytes.Size());
    EXPECT_EQ(0, std::memcmp(expected.data(), &bytes[0], expected.size()));

    Transform* copy = Produce<Transform>();
    ReadObjectFromMemory(*copy, bytes, 0);
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetLocalPosition());
    EXPECT_EQ(Vector3f(4, 5, 6), copy->GetLocalScale());
    // The kind is not among the stored values, so reading has to work it out from the scale.
    EXPECT_EQ(kNonUniformScaleTransform, copy->GetScaleKind());
    EXPECT_EQ(&father, copy->GetParent());
    ASSERT_EQ(1, copy->GetChildCount());
    EXPECT_EQ(&child, copy->GetChild(0));

    // A copy leaves the hierarchy out.
    DynamicArray<uint8_t> cloned(kMemTempAlloc);
    WriteObjectToMemory(transform, cloned, TransferFlags::Cloning);
    // Ten floats of four bytes each. The reference to the game object is left out along with
    // children and father.
    EXPECT_EQ(40u, cloned.Size());
}

// The children lie in a resource image as (count, offset); a range outside the image leaves no children
// and the fields after it read right.
TEST_F(TransformTest, ChildrenFromAResourceImageAreCheckedAgainstTheImage)
{
    Transform& father = Make("father");
    Transform& first = Make("first");
    Transform& second = Make("second");
    TemporaryFolder folder;
    // Two filler ints put the first reference at byte offset 8, so a reader that ignored the
    // offset would pick up the sevens. The image is 24 bytes long.
    const std::vector<int32_t> entries = {7, 7, first.GetInstanceID(), 0, second.GetInstanceID(), 0};
    ASSERT_TRUE(WriteBytesToFile(entries.data(), static_cast<int>(entries.size() * 4), folder.PathTo("image.res")));
    ResourceImage image(folder.PathTo("image.res"), false);
    ResourceImage* images[kResourceImageSlotCount] = {nullptr, &image, nullptr};

    struct Case
    {
        int32_t count;
        uint32_t offset;
        int children;
    };
    // A reference takes 8 bytes. Two from offset 8 end exactly at 24 and are accepted; three would
    // end at 32. A negative count is refused, and so is a single entry that starts at the very
    // end.
    for (const Case& c : {Case{2, 8, 2}, Case{3, 8, 0}, Case{-1, 0, 0}, Case{1, 24, 0}})
    {
        std::vector<int32_t> fields = {0, 0};
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f})
        {
            int32_t bits;
            // Copies the bits of the float, since the buffer is built from ints; a plain
            // conversion would store 1.0f as the integer 1.
            std::memcpy(&bits, &value, 4);
            fields.push_back(bits);
        }
        // In place of the list itself stand its count and its offset into the image; the father
        // follows inline as usual.
        fields.insert(fields.end(), {c.count, static_cast<int32_t>(c.offset), father.GetInstanceID(), 0});
        DynamicArray<uint8_t> bytes(kMemTempAlloc);
        bytes.Assign(reinterpret_cast<const uint8_t*>(fields.data()),
                     reinterpret_cast<const uint8_t*>(fields.data() + fields.size()));
        MemoryCacheReader cacher(bytes);
        BinaryReadTransfer transfer(0);
        BlockCachedReader& reader = transfer.GetCachedReader();
        reader.InitRead(cacher, 0, bytes.Size());
        reader.SetResourceImages(images);
        // Must be set before the read, as it tells the reader that the children lie in the image.
        reader.SetActiveResourceImage(kResourceImageRes);
        Transform* read = Produce<Transform>();
        read->TransferRead(transfer);
        // Shows that all fields were consumed, also when the range was refused.
        EXPECT_EQ(bytes.Size(), reader.End()) << c.count << " at " << c.offset;
        // Reading has switched the image off again, so later fields are taken from the object's
        // own bytes.
        EXPECT_EQ(nullptr, reader.GetActiveResourceImage());
        ASSERT_EQ(c.children, read->GetChildCount()) << c.count << " at " << c.offset;
        if (c.children == 2)
        {
            EXPECT_EQ(&first, read->GetChild(0));
            EXPECT_EQ(&second, read->GetChild(1));
        }
        EXPECT_EQ(&father, read->GetParent());
    }
}

// Remapping replaces the references in place, going through them in stored order. The flags
// reported with the father lack the 0x40 that the game object and the children have.
TEST_F(TransformTest, RemappingVisitsTheGameObjectTheChildrenAndTheFather)
{
    Transform& father = Make("father");
    Transform& transform = Make("transform", &father);
    Transform& child = Make("child", &transform);
    Transform& otherFather = Make("otherFather");
    Transform& otherChild = Make("otherChild");

    // Notes each visit in order and swaps the IDs found in the map. Any other ID is returned
    // unchanged, which keeps the reference to the game object.
    struct Swap : GenerateIDFunctor
    {
        std::map<int, int> to;
        std::vector<std::pair<int, uint32_t>> seen;
        int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
        {
            seen.emplace_back(instanceID, metaFlags);
            auto found = to.find(instanceID);
            return found != to.end() ? found->second : instanceID;
        }
    } swap;
    swap.to = {{father.GetInstanceID(), otherFather.GetInstanceID()}, {child.GetInstanceID(), otherChild.GetInstanceID()}};
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&swap);
    transform.TransferRemapReferences(remap);

    const std::vector<std::pair<int, uint32_t>> expected = {{transform.GetGameObjectPtr()->GetInstanceID(), 0x10041u},
                                                            {child.GetInstanceID(), 0x10041u},
                                                            {father.GetInstanceID(), 0x10001u}};
    EXPECT_EQ(expected, swap.seen);
    EXPECT_EQ(&otherFather, transform.GetParent());
    EXPECT_EQ(&otherChild, transform.GetChild(0));
}

// A rect transform whose pivot moves with its layout announces a position change caused by the
// rectangle (0x41), not a rotation.
TEST_F(TransformTest, RectLayoutMovingThePivotAnnouncesPositionByRectangle)
{
    GameObject* gameObject = Produce<GameObject>();
    gameObject->SetName("panel");
    auto* rect = static_cast<RectTransform*>(AddComponentWithScriptClass(*gameObject, RectTransform::kClassID));
    AddComponentWithScriptClass(*gameObject, RecordingBehaviour::kClassID);
    TakeHeard();
    rect->SetLayout({0.5f, 0.5f}, {0.5f, 0.5f}, {30, 0}, {200, 100}, {0.5f, 0.5f});
    rect->UpdateIfDirty();
    // Taken after both layout calls, so the test does not depend on which of them sends the
    // message.
    const std::vector<Heard> heard = TakeHeard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (Heard{kChanged, "panel", kPositionChanged | kRectChanged}));
}

// The tree must list the fields in the order in which they are written, rotation before position,
// to match the byte layout checked above.
TEST_F(TransformTest, TypeTreeDescribesTheLocalValuesAndTheReferences)
{
    Transform& transform = Make("typed");
    TypeTree tree;
    GenerateTypeTree(transform, tree, 0);
    EXPECT_EQ("Transform", tree.m_Type);
    const char* const names[] = {"m_GameObject", "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"};
    const char* const types[] = {"PPtr<GameObject>", "Quaternionf", "Vector3f", "Vector3f", "vector", "PPtr<Transform>"};
    ASSERT_EQ(6u, tree.m_Children.size());
    auto node = tree.m_Children.begin();
    for (int i = 0; i < 6; ++i, ++node)
    {
        EXPECT_EQ(names[i], node->m_Name);
        EXPECT_EQ(types[i], node->m_Type);
    }
    const TypeTree* rotation = TypeTree::FindChildByPath(tree, "m_LocalRotation");
    EXPECT_EQ(16, rotation->m_ByteSize);
    // Masked on purpose: the test asks for these bits and accepts others beside them.
    EXPECT_EQ(0x200800u, rotation->m_MetaFlag & 0x200800u);
    EXPECT_EQ("w", rotation->m_Children.back().m_Name);
    EXPECT_EQ("PPtr<Transform>", TypeTree::FindChildByPath(tree, "m_Children.Array.data")->m_Type);
    EXPECT_EQ(0x10041u, TypeTree::FindChildByPath(tree, "m_Children")->m_MetaFlag & 0x10041u);

    TypeTree cloned;
    GenerateTypeTree(transform, cloned, TransferFlags::Cloning);
    // Rotation, position and scale remain, the same three fields as in the 40 bytes of a cloned
    // object.
    EXPECT_EQ(3u, cloned.m_Children.size());
}

// The father's list ends up with the child three times, a stranger that does not name it as
// father, and a null entry. The orphan is the opposite case: it names a father whose list lacks
// it.
TEST_F(TransformTest, ConsistencyCheckRepairsValuesAndChildLists)
{
    Transform& father = Make("father");
    Transform& child = Make("child", &father);
    Transform& stranger = Make("stranger");
    Transform& orphan = Make("orphan");
    father.AppendChildInternal(&child);
    father.AppendChildInternal(&child);
    father.AppendChildInternal(&stranger);
    father.AppendChildInternal(nullptr);
    orphan.SetParentInternal(&father);
    father.SetLocalScaleInternal(Vector3f(NAN, 1, INFINITY));
    // Set through the internal setter because SetLocalRotation would turn a zero quaternion into
    // the identity at once and leave nothing to repair.
    father.SetLocalRotationInternal(Quaternionf(0, 0, 0, 0));
    reports.Clear();

    father.CheckConsistency();
    // The father's repair cannot learn of the orphan from its own list, so the missing link comes
    // from the orphan's repair, which puts it after the child.
    orphan.CheckConsistency();

    // NaN and infinity each become 0, and the finite component is kept.
    EXPECT_EQ(Vector3f(0, 1, 0), father.GetLocalScale());
    EXPECT_EQ(Quaternionf::Identity(), father.GetLocalRotation());
    ASSERT_EQ(2, father.GetChildCount());
    EXPECT_EQ(&child, father.GetChild(0));
    EXPECT_EQ(&orphan, father.GetChild(1));
    // One report covers both surplus links.
    EXPECT_EQ(1, reports.CountReports("CheckConsistency: Transform child is linked multiple times to parent; removed "
                                      "extraneous links from parent"));
    EXPECT_EQ(1, reports.CountReports("CheckConsistency: Transform child has another parent"));
    EXPECT_EQ(1, reports.CountReports("CheckConsistency: Transform child can't be loaded"));
}

// The component's own repair attaches the transform to its game object, which announces a change down
// the hierarchy: the cycle must be gone by then.
TEST_F(TransformTest, CycleIsBrokenBeforeTheComponentRepairAnnouncesAChange)
{
    GameObject* gameObject = Produce<GameObject>();
    Transform* a = Produce<Transform>();
    Transform* b = Produce<Transform>();
    // Gives the transform a game object that does not list it yet, so the repair still has to
    // attach it.
    a->SetGameObjectInternal(gameObject);
    a->SetParentInternal(b);
    b->AppendChildInternal(a);
    b->SetParentInternal(a);
    a->AppendChildInternal(b);

    // Takes a out of b's list and clears its father, while b stays below a. If the link were still
    // closed, the announcement would go from a to b and back to a without end.
    a->CheckConsistency();
    b->CheckConsistency();

    EXPECT_EQ(0, gameObject->GetComponentIndex(a));
    EXPECT_EQ(nullptr, a->GetParent());
    EXPECT_EQ(a, b->GetParent());
    EXPECT_EQ(0, b->GetChildCount());
    // A single report, because b's repair no longer finds a cycle.
    EXPECT_EQ(1, reports.CountReports("CheckConsistency: Transform hierarchy contains a cycle; the transform was taken "
                                      "out of it"));
}

// Scene files made by the engine's own writer, read back through the persistent manager.
class TransformFileTest : public DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        OpenDataFolder(folder.Path());
    }

    // Writes the transforms under path IDs 1, 2, ... into "level0"; the objects themselves are
    // destroyed, so that only the file holds them.
    void WriteLevel(const std::vector<Transform*>& transforms)
    {
        // All path IDs are announced before the first object is added, because a transform may
        // refer to one that comes later in the list, as a child or as its father.
        SerializedFileWriter writer("level0");
        for (size_t i = 0; i < transforms.size(); ++i)
            writer.SetReferenceTarget(transforms[i]->GetInstanceID(), "level0", static_cast<int32_t>(i + 1));
        for (size_t i = 0; i < transforms.size(); ++i)
            writer.AddObject(static_cast<int32_t>(i + 1), *transforms[i]);
        ASSERT_TRUE(writer.WriteToFile(folder.PathTo("level0")));
        for (Transform* transform : transforms)
            DestroySingleObject(transform);
    }
    // WriteLevel has destroyed the originals, so turning the PPtr into a pointer has to bring the
    // object in from the file.
    Transform* Load(int pathID)
    {
        return PPtr<Transform>(GetPersistentManager()->PathAndLocalIDToInstanceID("level0", pathID));
    }

    // As a member it exists before SetUp opens it and is removed only after TearDown.
    TemporaryFolder folder;
};

// Loads the child first, so the root has to come in through the child's father reference.
TEST_F(TransformFileTest, SceneFileKeepsPlacementFatherAndChildren)
{
    Transform* root = Produce<Transform>();
    Transform* child = Produce<Transform>();
    root->SetLocalPositionRotationScale(Vector3f(1, 2, 3), Quaternionf(0, 0, 1, 0), Vector3f(2, 2, 2));
    child->SetLocalPositionInternal(Vector3f(0, 5, 0));
    // The internal setters change one side of a link each, so both sides are set by hand;
    // otherwise the repair would have something to report.
    child->SetParentInternal(root);
    root->AppendChildInternal(child);
    WriteLevel({root, child});

    Transform* loadedChild = Load(2);
    ASSERT_NE(nullptr, loadedChild);
    Transform* loadedRoot = loadedChild->GetParent();
    // The reference and the direct load must yield the same object, not two copies.
    ASSERT_EQ(Load(1), loadedRoot);
    ASSERT_EQ(1, loadedRoot->GetChildCount());
    EXPECT_EQ(loadedChild, loadedRoot->GetChild(0));
    EXPECT_EQ(Vector3f(1, 2, 3), loadedRoot->GetLocalPosition());
    EXPECT_EQ(kUniformScaleTransform, loadedRoot->GetScaleKind());
    // The child's (0, 5, 0) is scaled by 2 to (0, 10, 0), turned half round the z axis to (0, -10,
    // 0), and moved by (1, 2, 3).
    ExpectNear(Vector3f(1, -8, 3), loadedChild->GetPosition());
    EXPECT_TRUE(reports.Reports().empty());
}

// The same damage as in the in-memory cycle test, but now the repair runs while the objects are
// still referring to each other during loading.
TEST_F(TransformFileTest, FatherCycleInAFileIsBrokenAndReported)
{
    Transform* a = Produce<Transform>();
    Transform* b = Produce<Transform>();
    Transform* c = Produce<Transform>();
    // a -> b -> a, and c hangs below the cycle.
    a->SetParentInternal(b);
    b->AppendChildInternal(a);
    b->SetParentInternal(a);
    a->AppendChildInternal(b);
    c->SetParentInternal(a);
    a->AppendChildInternal(c);
    WriteLevel({a, b, c});

    // Loading runs each transform's repair: whichever of a and b is repaired first leaves the cycle.
    Transform* loadedC = Load(3);
    ASSERT_NE(nullptr, loadedC);
    Transform* loadedA = Load(1);
    Transform* loadedB = Load(2);
    EXPECT_EQ(1, reports.CountReports("CheckConsistency: Transform hierarchy contains a cycle; the transform was "
                                      "taken out of it"));
    ASSERT_EQ(loadedA, loadedC->GetParent());
    // Which of the two is on top depends on the order of the repairs, so it is read from the
    // result instead of being assumed.
    Transform* top = loadedA->GetParent() == nullptr ? loadedA : loadedB;
    Transform* below = top == loadedA ? loadedB : loadedA;
    EXPECT_EQ(nullptr, top->GetParent());
    EXPECT_EQ(top, below->GetParent());
    EXPECT_EQ(1, top->GetChildCount());
    EXPECT_EQ(below, top->GetChild(0));
    EXPECT_EQ(below == loadedA ? 1 : 0, below->GetChildCount());
    // c stays below a, so its depth is 1 when a is the root and 2 when a hangs below b.
    EXPECT_EQ(below == loadedA ? 2 : 1, loadedC->GetHierarchyDepth());
    top->SetLocalPosition(Vector3f(1, 0, 0));
    // Moving the top must show at c whichever of the two it is, and the walk from c to the root
    // has to come to an end.
    ExpectNear(Vector3f(1, 0, 0), loadedC->GetPosition());
}
}  // namespace
