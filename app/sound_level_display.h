#pragma once
// The sound level meter at the right end of the status bar, there while a sound device is
// chosen: ten times a second it reads the pipeline's meter and draws the latest tenth of a
// second's peak on a scale of -60 to 0 dB with its figure, and a clip mark that stays lit for a
// second after a sample at full scale (so a clip between two readings is seen). While no graph
// runs it shows the floor. Without a sound device the bar has no such part and the meter's
// timer does not run.
#include <windows.h>

#include "forms/status_bar.h"
#include "forms/timer.h"
#include "pipeline/capture_pipeline.h"

namespace app {

class SoundLevelDisplay {
public:
    SoundLevelDisplay(forms::StatusBar& bar, pipeline::CapturePipeline& pipeline);
    // The bar, which may outlive it, no longer draws it.
    ~SoundLevelDisplay();
    SoundLevelDisplay(const SoundLevelDisplay&) = delete;
    SoundLevelDisplay& operator=(const SoundLevelDisplay&) = delete;

    // The sound device was chosen or dropped: the meter is put into the bar or taken out.
    void SoundDeviceChanged();

private:
    void Refresh();
    void Draw(HDC dc, const RECT& inside, int dpi) const;

    forms::StatusBar& bar_;
    pipeline::CapturePipeline& pipeline_;
    forms::Timer timer_;
    // What the bar shows now.
    double shownDb_;
    bool clipShown_ = false;
    ULONGLONG clipLitUntil_ = 0;  // GetTickCount64's time
};

}  // namespace app
