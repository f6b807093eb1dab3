#pragma once
// JumpTester: measures the line's jumps. Once the line has passed through the tester's
// zone, each of the next `loop` flights is traced as a thin polyline (the first on
// TestCube itself, each later one on a copy of it made at the landing before), a
// ClickCube marker drops at every tap in the air (on the ground too with Moverize), and
// the take-off, landing and highest points go to prefs under "JumpTesterstart:<n>",
// "JumpTesterend:<n>" and "JumpTesterhigh:<n>", with "JumpTesterBlast" the number of
// jumps measured. The highest point is the last point of the latest rise, or the first
// point of a flight that only falls.
//
// The in-memory tables hold the first 100 jumps; later ones are measured and stored in
// prefs all the same.
//
// Editor commands: "DebugRegularPositions" logs the stored points of every jump
// ("StartPosition0(1.0, 2.3, -3.0),Endposition0(...),higherposition0(...)") and drops a
// marker at each highest point; "GetDistance" logs "<n> <distance>" from `from` to `to`.

#include <array>
#include <memory>
#include <string>

#include "engine/reflect/ComponentType.h"

namespace tap {
class Material;
class Polyline;
}  // namespace tap

namespace tap::game {

class MainLine;

enum class Point : int32_t { Start = 0, End = 1, High = 2 };

/// The prefs key of point `p` of jump `n` ("JumpTesterstart:3").
std::string jumpKey(Point p, int32_t n);
/// A Vec3 as the jump log writes it: "(1.0, 2.3, -3.0)".
std::string jumpVecText(Vec3 v);

class JumpTester : public Behaviour {
    TAP_COMPONENT(JumpTester)
public:
    static constexpr int kJumps = 100;

    SceneObject TestCube;
    SceneObject ClickCube;
    int32_t loop = 1;
    bool Moverize = false;
    std::shared_ptr<Material> linematerial;
    Point from = Point::Start;
    Point to = Point::End;

    void onBegin() override;
    void onFrame() override;
    void onZoneEnter(Collider& other) override;

    void Debugs();  // "DebugRegularPositions"
    void dis();     // "GetDistance"

    bool armed() const { return OK; }
    int32_t jumps() const { return JumpTime; }
    Ref<Polyline> trace() const { return line; }
    Vec3 startposition(int n) const { return startpositions[static_cast<size_t>(n)]; }
    Vec3 endposition(int n) const { return endpositions[static_cast<size_t>(n)]; }
    Vec3 higherposition(int n) const { return higherpositions[static_cast<size_t>(n)]; }

private:
    void store(Point p, Vec3 v);

    Ref<Polyline> line;
    int32_t i = 0;
    int32_t JumpTime = 0;
    int32_t blast = 0;
    Ref<game::MainLine> lines;
    bool OK = false;
    bool isGrounded = true;
    std::array<Vec3, kJumps> startpositions{};
    std::array<Vec3, kJumps> endpositions{};
    std::array<Vec3, kJumps> higherpositions{};
    Vec3 frompos{0, 0, 0};
    Vec3 endpos{0, 0, 0};
};

}  // namespace tap::game

TAP_ENUM(tap::game::Point, {"Start", tap::game::Point::Start}, {"End", tap::game::Point::End},
         {"High", tap::game::Point::High})
