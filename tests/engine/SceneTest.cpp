/*
 * Checks scene objects in a world made anew for each test: where an object lands under a parent,
 * when destroyed things are gone, what a clone points at and what a lookup finds. SceneObject and
 * Ref are handles, so the tests keep them past the object's end and ask whether it is alive. Two
 * components registered here serve the tests: Linker holds references to follow, and Derived is a
 * type below it.
 */
#include <gtest/gtest.h>

#include "engine/world/World.h"
#include "support/TestWorld.h"
#include "support/Near.h"

using namespace tap;

namespace {

// A component with references, for clone remapping.
class Linker : public Behaviour {
    TAP_COMPONENT(Linker)
public:
    // The two kinds of reference a clone has to redirect: a handle to an object, and below it one
    // to a component.
    SceneObject target;
    Ref<Linker> partner;
    float weight = 1;
};

class Derived : public Linker {
    TAP_COMPONENT(Derived)
};

}  // namespace

TAP_REGISTER(Linker, tap::Behaviour) {
    TAP_FIELD(target);
    TAP_FIELD(partner);
    TAP_FIELD(weight);
}
// No fields of its own: it is there to be found when Linker is asked for.
TAP_REGISTER(Derived, Linker) {}

TEST(Parenting, KeepsOrChangesTheWorldPlacementAsAsked) {
    auto w = test::makeWorld();
    SceneObject parent = w->create("Parent");
    parent.setPosition({10, 0, 0});
    parent.setEulerAngles({0, 90, 0});
    parent.setLocalScale({2, 2, 2});

    SceneObject kept = w->create("Kept");
    kept.setPosition({1, 2, 3});
    // To stay put under a parent turned by 90 and scaled by 2, the local position has to become
    // (-1.5, 1, -4.5): the world offset (-9, 2, 3) turned back and halved.
    kept.setParent(parent, true);
    EXPECT_TRUE(near(kept.position(), {1, 2, 3}, 1e-4f)) << "world position kept";
    EXPECT_NEAR(kept.eulerAngles().y, 0, 1e-3);

    SceneObject local = w->create("Local");
    local.setPosition({0, 0, 1});
    local.setParent(parent, false);
    EXPECT_TRUE(near(local.localPosition(), {0, 0, 1}, 1e-4f)) << "local values kept";
    // Turned 90 about y and scaled 2: (0,0,1) lands at parent + (2,0,0).
    EXPECT_TRUE(near(local.position(), {12, 0, 0}, 1e-4f)) << "placed by the parent";
    EXPECT_NEAR(local.eulerAngles().y, 90, 1e-3);
    EXPECT_TRUE(near(local.worldScale(), {2, 2, 2}, 1e-4f)) << "world scale";

    // Moving the parent moves the child; moving in own axes ignores scale.
    parent.translate({0, 0, 1});  // own forward is world +x
    EXPECT_TRUE(near(parent.position(), {11, 0, 0}, 1e-4f)) << "translate in own axes";
    EXPECT_TRUE(near(local.position(), {13, 0, 0}, 1e-4f)) << "child follows";
    EXPECT_EQ(parent.childCount(), 2);
    EXPECT_EQ(parent.findChild("Local"), local);
    EXPECT_EQ(local.path(), "/Parent/Local");
}

TEST(Handles, DestroyedObjectsAndComponentsReadEmpty) {
    auto w = test::makeWorld();
    SceneObject a = w->create("A");
    SceneObject child = w->create("Child", a);
    Ref<Linker> l = a.add<Linker>();
    // Takes the child and the component along, so all three handles go dead at once.
    a.destroyNow();
    EXPECT_FALSE(a.alive());
    EXPECT_FALSE(child.alive());
    EXPECT_FALSE(l.alive());
    EXPECT_THROW(a.position(), MissingReference);
    EXPECT_THROW((void)l->weight, MissingReference);
    // A new object in the freed slot is not the old one.
    SceneObject b = w->create("B");
    // The handle has to tell apart two objects that held the same slot, or a would come back to
    // life as B.
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.alive());
}

TEST(Destruction, EndOfFrameVersusAtOnceVersusDelay) {
    auto w = test::makeWorld();
    SceneObject later = w->create("Later");
    SceneObject now = w->create("Now");
    SceneObject delayed = w->create("Delayed");
    later.destroy();
    now.destroyNow();
    delayed.destroyAfter(0.5f);
    EXPECT_TRUE(later.alive()) << "lives until the end of the frame";
    EXPECT_FALSE(now.alive());
    EXPECT_FALSE(w->scene().find("Now"));
    w->step(0.1f);
    EXPECT_FALSE(later.alive());
    EXPECT_TRUE(delayed.alive());
    test::stepFrames(*w, 4, 0.1f);  // t = 0.5
    EXPECT_FALSE(delayed.alive());
}

TEST(Clone, DeepCopiesAndRemapsInternalReferences) {
    auto w = test::makeWorld();
    SceneObject outside = w->create("Outside");
    SceneObject tpl = w->scene().createTemplate("Tpl");
    SceneObject arm = w->scene().createTemplate("Arm", tpl);
    SceneObject hand = w->scene().createTemplate("Hand", arm);
    Linker& root = tpl.add<Linker>();
    Linker& leaf = hand.add<Linker>();
    root.target = hand;
    root.partner = Ref<Linker>(leaf);
    root.weight = 7;
    leaf.target = outside;
    // The two components point at each other, so whichever copy is made first refers to one not
    // yet made: the references can't all be settled while the copies are still being made.
    leaf.partner = Ref<Linker>(root);
    arm.setLocalPosition({0, 1, 0});

    EXPECT_FALSE(w->findFirst<Linker>()) << "templates are not part of the live scene";

    SceneObject copy = w->clone(tpl, {5, 0, 0}, Quat::fromEuler({0, 90, 0}));
    EXPECT_FALSE(copy.isTemplate());
    SceneObject copyHand = copy.findChild("Arm/Hand");
    ASSERT_TRUE(copyHand);
    auto r = copy.get<Linker>();
    auto l = copyHand.get<Linker>();
    EXPECT_EQ(r->weight, 7);
    EXPECT_EQ(r->target, copyHand) << "reference inside the template points into the copy";
    EXPECT_EQ(r->partner.get(), l.get());
    EXPECT_EQ(l->partner.get(), r.get());
    EXPECT_EQ(l->target, outside) << "reference outside the template is kept";
    EXPECT_TRUE(near(copy.position(), {5, 0, 0}, 1e-4f)) << "placed";
    // Arm is 1 above the root and Hand sits on Arm; a turn about y leaves that offset alone, so
    // (5, 0, 0) becomes (5, 1, 0).
    EXPECT_TRUE(near(copyHand.position(), {5, 1, 0}, 1e-4f)) << "children placed under it";
    EXPECT_EQ(w->findAll<Linker>().size(), 2u);
}

TEST(Lookup, ByTypeIncludingBaseTypesAndByTag) {
    auto w = test::makeWorld();
    SceneObject a = w->create("A");
    SceneObject b = w->create("B");
    b.add<Derived>();
    a.add<Linker>();
    b.setTag("line");
    EXPECT_TRUE(w->findFirst<Linker>());
    EXPECT_EQ(w->findAll<Linker>().size(), 2u);
    EXPECT_EQ(w->findAll<Derived>().size(), 1u);
    EXPECT_TRUE(b.get<Linker>());
    EXPECT_EQ(w->scene().findWithTag("line"), b);
    // Switching b off hides it from the lookup by type and by tag; a's Linker is the one left.
    b.setActive(false);
    EXPECT_EQ(w->findAll<Linker>().size(), 1u) << "inactive objects are not found";
    EXPECT_FALSE(w->scene().findWithTag("line"));
}
