// The draw list keeps its instances from frame to frame: after any change to the
// scene, the next build must show exactly what a fresh list shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/DrawList.h"
#include "support/TestWorld.h"

namespace tap {
namespace {

/// What a list draws, in an order that does not depend on its batching.
using Drawn = std::tuple<int, const void*, const void*, bool, std::array<float, 12>>;

// Flattens all three passes into one sorted vector, so two lists that group or order their batches
// differently still compare equal. Duplicates are kept: an instance drawn twice is a mismatch too.
// Meshes and materials are compared by address, so both lists must come from the same world.
std::vector<Drawn> drawnBy(const DrawList& list) {
    std::vector<Drawn> out;
    auto add = [&](int pass, const Batch& b) {
        for (const Instance& i : list.instancesOf(b)) {
            std::array<float, 12> rows;
            std::copy(std::begin(i.rows), std::end(i.rows), rows.begin());
            out.emplace_back(pass, b.mesh, b.material, b.receiveShadows, rows);
        }
    };
    // The pass number (0 opaque, 1 casters, 2 transparent) keeps a block's colour entry apart from
    // its shadow entry.
    for (const Batch& b : list.opaque()) add(0, b);
    for (const Batch& b : list.casters()) add(1, b);
    // Transparent items each carry their own instance instead of ranges to look up through
    // instancesOf.
    for (const TransparentItem& t : list.transparent()) {
        std::array<float, 12> rows;
        std::copy(std::begin(t.instance.rows), std::end(t.instance.rows), rows.begin());
        out.emplace_back(2, t.mesh, t.material, t.receiveShadows, rows);
    }
    // Sorting also drops the order of the transparent items, so a comparison says nothing about
    // their drawing order.
    std::sort(out.begin(), out.end());
    return out;
}

// Tells whether the camera's passes draw an instance whose origin is exactly p. Casters are
// skipped, because a block may still throw a shadow when the camera does not draw it. The rows are
// a 3x4 matrix, with the translation at 3, 7 and 11. The comparison has no tolerance, so pass the
// very values the object was placed with.
bool drawsAt(const DrawList& list, Vec3 p) {
    for (const Drawn& d : drawnBy(list)) {
        const auto& r = std::get<4>(d);
        if (std::get<0>(d) != 1 && r[3] == p.x && r[7] == p.y && r[11] == p.z) return true;
    }
    return false;
}

/// A road of blocks in front of a camera at the origin looking along +z: several
/// chunks wholly in view, some cut by the view's edges, some out of it.
struct Road {
    // Declared first and so destroyed last, after the block handles and the kept list.
    std::unique_ptr<World> world = test::makeWorld();
    std::shared_ptr<Material> stone = std::make_shared<Material>(Rgba{0.5f, 0.5f, 0.5f, 1});
    std::shared_ptr<Material> grass = std::make_shared<Material>(Rgba{0.2f, 0.8f, 0.2f, 1});
    // The far plane at 120 leaves the last rows of the road out of view, block 590 at z = 148
    // among them.
    View view = View::make({0, 2, 0}, Quat::identity(), glm::perspective(glm::radians(60.f), 16.f / 9, 0.3f, 120.f));
    // Looks straight down on a square from x = -20 to 20 and z = 0 to 40, so casters are chosen by
    // other bounds than the camera's.
    View shadow = View::make({0, 40, 20}, Quat::fromEuler({90, 0, 0}), glm::ortho(-20.f, 20.f, -20.f, 20.f, 0.f, 80.f));
    std::vector<SceneObject> blocks;
    DrawList cached;

    Road() {
        for (int i = 0; i < 600; ++i) {
            SceneObject o = world->create("Block");
            // Twenty columns 2 apart and thirty rows 5 apart. Block 45 is column 5 of row 2: x = 5
            // * 2 - 20 = -10, z = 2 * 5 + 3 = 13.
            o.setPosition({static_cast<float>(i % 20) * 2 - 20, -1, static_cast<float>(i / 20) * 5 + 3});
            auto& r = o.add<MeshRenderer>();
            r.mesh = Mesh::builtIn(Primitive::Cube);
            // Even rows are stone and odd rows grass, so block 45 starts as stone.
            r.sharedMaterial = (i / 20) % 2 ? grass : stone;
            blocks.push_back(o);
        }
        build();
        // Clears the marks of the first full build, so that dirtyCount() and dirtySpans() later
        // show only what a test changed.
        cached.markUploaded();
    }
    void build() { cached.build(world->scene(), view, &shadow); }
    // Builds a list with nothing kept from earlier frames, using the same scene and views. Call it
    // after build() with no change in between, or the two lists describe different scenes.
    std::vector<Drawn> fresh() {
        DrawList list;
        list.build(world->scene(), view, &shadow);
        return drawnBy(list);
    }
    // Dereferences without a check: the block must still be alive and have its renderer.
    MeshRenderer& renderer(size_t i) { return *blocks[i].get<MeshRenderer>(); }
};

// Each case makes one change to a new road, builds the kept list once more and compares it with a
// fresh one.
TEST(DrawCache, AfterEachChangeTheNextFrameDrawsWhatAFreshListDraws) {
    // Block 45 stands in view (x = -10, z = 13), block 590 far away (z = 148).
    struct Case {
        const char* what;
        std::function<void(Road&)> change;
        std::function<void(Road&)> check;  // beyond matching a fresh list
    };
    const Vec3 at45{-10, -1, 13};
    const Case cases[] = {
        {"moved a little", [](Road& r) { r.blocks[45].setPosition({-10.5f, -1, 13}); },
         [&](Road& r) {
             EXPECT_TRUE(drawsAt(r.cached, {-10.5f, -1, 13}));
             EXPECT_FALSE(drawsAt(r.cached, at45));
             EXPECT_FALSE(r.cached.relaidLastBuild()) << "a move inside its chunk rewrites one instance";
             // One instance is dirty although the block is both seen by the camera and inside the
             // shadow view.
             EXPECT_EQ(r.cached.dirtyCount(), 1u);
         }},
        {"moved into another chunk", [](Road& r) { r.blocks[45].setPosition({-6, -1, 40}); },
         [](Road& r) { EXPECT_TRUE(drawsAt(r.cached, {-6, -1, 40})); }},
        {"moved out of view", [](Road& r) { r.blocks[45].setPosition({0, -1, -50}); },
         [&](Road& r) { EXPECT_FALSE(drawsAt(r.cached, at45)); }},
        {"moved into view from afar", [](Road& r) { r.blocks[590].setPosition({0, 1, 10}); },
         [](Road& r) { EXPECT_TRUE(drawsAt(r.cached, {0, 1, 10})); }},
        {"moved by its parent", [](Road& r) {
             // The parent starts at the origin and only then moves up 3, so the block goes from y
             // = -1 to 2 without its own position being set.
             SceneObject parent = r.world->create("Group");
             r.blocks[45].setParent(parent);
             parent.setPosition({0, 3, 0});
         },
         [](Road& r) { EXPECT_TRUE(drawsAt(r.cached, {-10, 2, 13})); }},
        {"own material", [](Road& r) { r.renderer(45).material().setColor({1, 0, 0, 1}); },
         [](Road& r) {
             // After material() the renderer's sharedMaterial is its own copy. Exactly one
             // instance may use it; more would mean that other blocks were recoloured too.
             const Material* own = r.renderer(45).sharedMaterial.get();
             size_t red = 0;
             for (const Batch& b : r.cached.opaque())
                 if (b.material == own) red += b.count();
             EXPECT_EQ(red, 1u);
         }},
        {"other shared material", [](Road& r) { r.renderer(45).sharedMaterial = r.grass; }, nullptr},
        {"shared material made transparent", [](Road& r) { r.stone->setAlpha(0.5f); },
         [](Road& r) { EXPECT_FALSE(r.cached.transparent().empty()); }},
        {"mesh", [](Road& r) { r.renderer(45).mesh = Mesh::builtIn(Primitive::Sphere); }, nullptr},
        {"no mesh", [](Road& r) { r.renderer(45).mesh = nullptr; },
         [&](Road& r) { EXPECT_FALSE(drawsAt(r.cached, at45)); }},
        {"casts no shadow", [](Road& r) { r.renderer(45).castShadows = false; }, nullptr},
        {"receives no shadow", [](Road& r) { r.renderer(45).receiveShadows = false; }, nullptr},
        {"renderer switched off", [](Road& r) { r.renderer(45).setEnabled(false); },
         [&](Road& r) { EXPECT_FALSE(drawsAt(r.cached, at45)); }},
        {"object made inactive", [](Road& r) { r.blocks[45].setActive(false); },
         [&](Road& r) { EXPECT_FALSE(drawsAt(r.cached, at45)); }},
        {"destroyed", [](Road& r) { r.blocks[45].destroyNow(); },
         [&](Road& r) { EXPECT_FALSE(drawsAt(r.cached, at45)); }},
        {"destroyed and its slot taken by a new block", [](Road& r) {
             // Destroying comes before creating, so that the freed slot is there for the new
             // object. What was kept for the old block must not be drawn for the new one.
             r.blocks[45].destroyNow();
             SceneObject o = r.world->create("New");
             o.setPosition({-4, 0, 20});
             auto& m = o.add<MeshRenderer>();
             m.mesh = Mesh::builtIn(Primitive::Cube);
             m.sharedMaterial = r.stone;
         },
         [&](Road& r) {
             EXPECT_TRUE(drawsAt(r.cached, {-4, 0, 20}));
             EXPECT_FALSE(drawsAt(r.cached, at45));
         }},
        {"switched off and on again, then moved", [](Road& r) {
             r.renderer(45).setEnabled(false);
             // The extra build lets the list see the renderer off. Without it, off and on would
             // fall between the same two builds and the return of a dropped instance would go
             // untested.
             r.build();
             r.renderer(45).setEnabled(true);
             r.blocks[45].setPosition({-10, 1, 13});
         },
         [](Road& r) { EXPECT_TRUE(drawsAt(r.cached, {-10, 1, 13})); }},
        {"a clone", [](Road& r) { r.world->scene().clone(r.blocks[45], {2, 0, 30}, Quat::identity()); },
         [](Road& r) {
             // No block of the road stands at y = 0, so only the clone can match.
             EXPECT_TRUE(drawsAt(r.cached, {2, 0, 30}));
             EXPECT_FALSE(r.cached.relaidLastBuild()) << "a new object does not lay the array out anew";
             EXPECT_LE(r.cached.dirtyCount(), 4u);
         }},
        {"two far apart moved", [](Road& r) {
             r.blocks[45].setPosition({-10.5f, -1, 13});
             // Block 590 is beyond the far plane before and after this move, yet it counts as
             // dirty below: kept instances are updated whether or not they are in view.
             r.blocks[590].setPosition({0.5f, -1, 148});
         },
         [](Road& r) {
             EXPECT_EQ(r.cached.dirtySpans().size(), 2u) << "two spans, not the whole stretch between them";
             EXPECT_EQ(r.cached.dirtyCount(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new road for each case, since some cases change the stone material that half the
        // blocks share.
        Road road;
        // Without this, the checks that block 45 is gone could pass because it was never drawn.
        ASSERT_TRUE(drawsAt(road.cached, at45));
        c.change(road);
        road.build();
        EXPECT_EQ(drawnBy(road.cached), road.fresh());
        // Cases with a null check rely on the comparison with the fresh list alone.
        if (c.check) c.check(road);
    }
}

TEST(DrawCache, ATrailGrowingEveryFrameAndObjectsGoingAreKeptInPlace) {
    // A line leaves a new segment every frame as it runs along the road, a block goes
    // every fifth frame and one changes material every seventh: each frame must draw
    // what a fresh list draws, with the array laid out anew only when it is mostly holes.
    Road road;
    // A material no block uses, so the segments form a group that starts empty and grows by one
    // each frame.
    auto trail = std::make_shared<Material>(Rgba{1, 0, 0, 1});
    int relaid = 0;
    size_t uploaded = 0;
    for (int frame = 0; frame < 160; ++frame) {
        SceneObject seg = road.world->create("Segment");
        // The trail weaves between x = -3 and 3 and ends at z = 159 * 0.6 = 95.4, short of the far
        // plane.
        seg.setPosition({static_cast<float>(frame % 7) - 3, 0, static_cast<float>(frame) * 0.6f});
        auto& r = seg.add<MeshRenderer>();
        r.mesh = Mesh::builtIn(Primitive::Cube);
        r.sharedMaterial = trail;
        if (frame % 5 == 0) road.blocks[static_cast<size_t>(frame * 2)].destroyNow();
        // Destroyed blocks have even numbers (frame * 2) and these have odd ones, so the renderer
        // asked for still exists.
        if (frame % 7 == 0) road.renderer(static_cast<size_t>(frame * 2 + 1)).sharedMaterial = road.grass;
        road.build();
        relaid += road.cached.relaidLastBuild() ? 1 : 0;
        // Read before markUploaded(), so that each frame's changes are counted once.
        uploaded += road.cached.dirtyCount();
        road.cached.markUploaded();
        ASSERT_EQ(drawnBy(road.cached), road.fresh()) << "frame " << frame;
    }
    EXPECT_LE(relaid, 2);
    // The limit is 3,200 instances in all; rewriting the whole road each frame would come to more
    // than 90,000.
    EXPECT_LT(uploaded, 160u * 20) << "a few instances a frame, not the road";
    EXPECT_GT(road.cached.regionMoves(), 0u) << "the trail's region grew at the end of the array";
}

TEST(DrawCache, AStillSceneIsNotRebuiltAndWholeChunksAreDrawnInFewRanges) {
    Road road;
    // This is the build made by Road's constructor: the first one has to lay out the whole array.
    EXPECT_TRUE(road.cached.relaidLastBuild());
    road.build();
    EXPECT_EQ(road.cached.updatedLastBuild(), 0u);
    EXPECT_FALSE(road.cached.relaidLastBuild());
    EXPECT_TRUE(road.cached.dirtySpans().empty());
    // Two materials: each batch is some whole-chunk ranges and one of cut chunks.
    ASSERT_EQ(road.cached.opaque().size(), 2u);
    for (const Batch& b : road.cached.opaque()) {
        EXPECT_LE(b.ranges.size(), DrawList::kMaxRanges + 1);
        // At least one range must not be streamed; otherwise a list that streamed every visible
        // instance would also meet the limit on ranges.
        EXPECT_TRUE(std::any_of(b.ranges.begin(), b.ranges.end(), [](const InstanceRange& r) { return !r.stream; }));
    }
    // Casters of one mesh make one batch whatever their material.
    EXPECT_EQ(road.cached.casters().size(), 1u);
    // Rows from z = 123 on lie past the far plane, so something must be culled, while the
    // considered count still covers all 600 blocks.
    EXPECT_GT(road.cached.culled(), 0u);
    EXPECT_EQ(road.cached.considered(), 600u);
}

}  // namespace
}  // namespace tap
