#include "game/tools/MusicDelay.h"

#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioPlayer.h"
#include "engine/audio/MusicClock.h"
#include "engine/ui/UIGraphics.h"
#include "engine/world/World.h"
#include "game/line/MainLine.h"
#include "game/tools/ToolFiles.h"

namespace tap::game {

// --- SynMusicDelay

void SynMusicDelay::onBegin() { line = world().findFirst<MainLine>(); }

void SynMusicDelay::onFrame() {
    MainLine& l = *line;
    if (!l.start || OK) return;
    const float d = delay_second;
    if (d < 0) {
        // The line waits while the music plays: the clock stands still, and it is that
        // much late from here on, so everything timed by the music keeps to the line.
        // The line stands and takes no tap while the clock stands.
        world().service<MusicClock>().holdWhilePlaying(-d);
    }
    // An offset of 0 holds nothing: a line held for the frame the 0 s timer takes
    // would run one frame behind its music for the rest of the run.
    if (d > 0) {
        // The music waits while the clock, and the line with it, runs on.
        l.start_audio->pause();
        world().service<MusicClock>().runOnWhilePaused();
        invoke("SetAudio", d);
    }
    applied_ = d;
    OK = true;
}

void SynMusicDelay::SetTime() { line->setEnabled(true); }

void SynMusicDelay::SetAudio() {
    MainLine& l = *line;
    // A line that died while the music waited keeps it stopped.
    if (l.Over) {
        world().service<MusicClock>().runOnWhilePaused(false);
        return;
    }
    l.start_audio->play();
}

// --- Music_Delay_UI

std::string Music_Delay_UI::text(int32_t b) {
    if (b == 0) return "0.00";
    const std::string sign = b < 0 ? "-" : "";
    // Whole hundredths in integer arithmetic: the text never shows the float sum's rounding.
    const int64_t n = std::llabs(static_cast<int64_t>(b));
    return sign + std::to_string(n / 100) + "." + std::to_string(n / 10 - n / 100 * 10) + std::to_string(n % 10);
}

void Music_Delay_UI::onBegin() { Set(); }

void Music_Delay_UI::ClickRight() {
    SynMusicDelay::delay_second += 0.01f;
    blast += 1;
    Set();
}

void Music_Delay_UI::ClickLeft() {
    SynMusicDelay::delay_second -= 0.01f;
    blast -= 1;
    Set();
}

void Music_Delay_UI::Set() { SynText->text = text(blast); }

void Music_Delay_UI::setHundredths(int32_t n) {
    blast = n;
    SynMusicDelay::delay_second = static_cast<float>(n) / 100;
}

// --- ShowSoundTime

void ShowSoundTime::onFrame() {
    MainLine& l = *line;
    if (!l.start) return;
    AudioPlayer& music = *l.object().get<AudioPlayer>();
    ShowText->text = "NowTime:" + timeText(music.time()) + "\nAudioLength:" + timeText(music.length());
}

}  // namespace tap::game

using namespace tap::game;

TAP_REGISTER(tap::game::SynMusicDelay, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/SynMusicDelay");
    t.help("Applies the music delay once when the run starts: a positive delay starts the music that much "
           "later, a negative one holds the line still that much longer while the music plays.");
    TAP_FIELD(line).hidden();
    TAP_FIELD(OK).hidden();
    t.method("SetTime", &SynMusicDelay::SetTime);
    t.method("SetAudio", &SynMusicDelay::SetAudio);
}

TAP_REGISTER(tap::game::Music_Delay_UI, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/Music_Delay_UI");
    t.help("The music delay panel: ClickRight (music later) and ClickLeft (music earlier) change it by 0.01 s; "
           "SynText shows it with two decimals.");
    TAP_FIELD(SynText).help("shows the delay in seconds");
    t.method("ClickRight", &Music_Delay_UI::ClickRight);
    t.method("ClickLeft", &Music_Delay_UI::ClickLeft);
    t.method("Set", &Music_Delay_UI::Set);
}

TAP_REGISTER(tap::game::ShowSoundTime, tap::Behaviour) {
    t.menu("Velmarik/DoreRidoz/ShowSoundTime");
    t.help("Shows the music's play time and length (the player on the line's object) during a run.");
    TAP_FIELD(line);
    TAP_FIELD(ShowText);
}
