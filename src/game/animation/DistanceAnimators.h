#pragma once
// Scenery that acts when the line comes within `distance` of it (the straight-line
// distance between the two world positions, at most `distance`). They find the line
// as the MainLine on the scene object tagged "line".
//
// dis_rotate turns its object to end_rot once. dis_scale drives its local scale
// toward original_scale on every frame the line is near. randommove and
// randommoveonly push their object off its home by a random offset along its own axes
// when the level loads, and tween it back home once when the line comes near.

#include "engine/reflect/ComponentType.h"

namespace tap::game {

class MainLine;

class dis_rotate : public Behaviour {
    TAP_COMPONENT(dis_rotate)
public:
    float distance = 0;
    float needtime = 0;
    /// World Euler angles set at the start.
    Vec3 start_rot{0, 0, 0};
    /// World Euler angles turned to when the line is near.
    Vec3 end_rot{0, 0, 0};

    bool fired() const { return OK; }

    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> Line;
    bool OK = false;
};

class dis_scale : public Behaviour {
    TAP_COMPONENT(dis_scale)
public:
    /// Local scale tweened to when the line is near.
    Vec3 original_scale{0, 0, 0};
    /// Local scale set at the start.
    Vec3 start_scale{0, 0, 0};
    float needtime = 0;
    float distance = 0;

    void onBegin() override;
    void onFrame() override;

private:
    Ref<MainLine> line;
};

/// The random movers: the draw, the home and the return.
class RandomMover : public Behaviour {
    TAP_COMPONENT(RandomMover)
public:
    /// Trigger distance, and the bound of the random offset.
    float distance = 0;
    /// Size of the random offset on each axis.
    float RandomRate = 0;
    /// Duration of the way back home (s).
    float needtime = 0;

    /// Home: the world position before the offset.
    Vec3 home() const { return trans; }
    bool fired() const { return OK; }
    /// How many draws producerandom() makes before it gives up (see there).
    static constexpr int kMaxDraws = 100;

    void onBegin() override;
    void onFrame() override;

protected:
    /// A value v in [-1, 1] with RandomRate * v < distance: draws of a uniform value,
    /// negated half the time, until one fits. When kMaxDraws draws in a row do not fit
    /// (with distance 0 or below, no draw may ever fit: RandomRate * v then has to lie
    /// below a number no offset reaches), it gives 0, no offset on that axis, and says
    /// so in the log. With a distance above 0, every draw with RandomRate * v <= 0 fits,
    /// so giving up is as good as impossible there.
    float producerandom();

    Ref<MainLine> line;
    Vec3 trans{0, 0, 0};
    bool OK = false;

private:
    /// Which of the object's own axes get an offset.
    virtual void axes(bool& x, bool& y, bool& z) const = 0;
};

class randommove : public RandomMover {
    TAP_COMPONENT(randommove)

private:
    void axes(bool& x, bool& y, bool& z) const override { x = y = z = true; }
};

class randommoveonly : public RandomMover {
    TAP_COMPONENT(randommoveonly)
public:
    bool usingx = false;
    bool usingy = true;
    bool usingz = false;

private:
    void axes(bool& x, bool& y, bool& z) const override {
        x = usingx;
        y = usingy;
        z = usingz;
    }
};

}  // namespace tap::game
