#pragma once
// The music delay: the music and the line shifted against each other by a small offset
// (in 0.01 s steps), to make up for a device's sound latency. The offset lives for the
// program's whole run (set in one scene, used in the next) and starts at 0.
//
// Music_Delay_UI: the panel's two buttons (music later, music earlier) and its text.
// SynMusicDelay (in a level): applies the offset once, when the run starts. A positive
//   offset holds the music back while the line and the level's clock run on; a negative
//   one holds the level's clock, and the line with it, still while the music plays. Either
//   way the clock is the line's: whatever keeps to the music keeps its place on the line.
// ShowSoundTime: the music's play time and length on screen during a run.

#include "engine/reflect/ComponentType.h"
#include "game/core/ProgramState.h"

namespace tap {
class UIText;
}

namespace tap::game {

class MainLine;

class SynMusicDelay : public Behaviour {
    TAP_COMPONENT(SynMusicDelay)
public:
    /// Seconds; positive: the music is late against the line; negative: the line is
    /// late against the music.
    static inline thread_local float& delay_second = ProgramState::SynMusicDelaySecond;
    Ref<MainLine> line;

    /// Switches the line back on (a scene's timer may call it; the delay itself holds the
    /// clock instead of switching the line off).
    void SetTime();
    /// Called by the timer "SetAudio": the music plays again.
    void SetAudio();
    /// Whether this scene's run has had its offset, and the offset it had.
    bool applied() const { return OK; }
    float appliedDelay() const { return applied_; }

    void onBegin() override;
    void onFrame() override;

private:
    bool OK = false;
    float applied_ = 0;
};

class Music_Delay_UI : public Behaviour {
    TAP_COMPONENT(Music_Delay_UI)
public:
    Ref<UIText> SynText;

    /// The offset + 0.01 s (the music later).
    void ClickRight();
    /// The offset - 0.01 s (the music earlier).
    void ClickLeft();
    /// Shows the offset with two decimals ("0.05", "-1.20").
    void Set();
    /// The offset in whole hundredths of a second, as the text shows it.
    static int32_t hundredths() { return blast; }
    /// Sets the offset to `n` hundredths of a second (the calibration).
    static void setHundredths(int32_t n);
    /// The text for `b` hundredths: "0.00", "1.23", "-0.05", "10.00".
    static std::string text(int32_t b);

    void onBegin() override;

private:
    static inline thread_local int32_t& blast = ProgramState::MusicDelayBlast;
};

class ShowSoundTime : public Behaviour {
    TAP_COMPONENT(ShowSoundTime)
public:
    Ref<MainLine> line;
    Ref<UIText> ShowText;
    void onFrame() override;
};

}  // namespace tap::game
