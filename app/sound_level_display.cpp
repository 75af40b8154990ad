#include "sound_level_display.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "forms/dpi.h"

namespace app {

namespace {

using tolvi::media::kLevelFloorDb;

// At 96 DPI: the part's width (the track, the clip mark and the figure), the spaces between.
constexpr int kPartWidth = 150;
constexpr int kSpace = 4;
constexpr int kMargin = 3;
// How long the clip mark stays lit after a clip, in milliseconds.
constexpr ULONGLONG kClipHold = 1000;
// The track and the level on it: quiet up to -18 dB, loud up to -6 dB, hot above; the clip
// mark lit in the hot colour.
constexpr COLORREF kTrack = RGB(45, 45, 45);
constexpr COLORREF kQuiet = RGB(0, 170, 0);
constexpr COLORREF kLoud = RGB(230, 190, 0);
constexpr COLORREF kHot = RGB(220, 30, 30);
struct Zone {
    double UpToDb;
    COLORREF Color;
};
constexpr Zone kZones[] = {{-18.0, kQuiet}, {-6.0, kLoud}, {0.0, kHot}};

void Fill(HDC dc, const RECT& rect, COLORREF color) {
    SetDCBrushColor(dc, color);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}
void Frame(HDC dc, const RECT& rect, COLORREF color) {
    SetDCBrushColor(dc, color);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// The figure shown: whole decibels ("-6 dB").
std::wstring Figure(double db) { return std::to_wstring(std::lround(db)) + L" dB"; }

}  // namespace

SoundLevelDisplay::SoundLevelDisplay(forms::StatusBar& bar, pipeline::CapturePipeline& pipeline)
    : bar_(bar), pipeline_(pipeline), shownDb_(kLevelFloorDb) {
    timer_.SetInterval(100);
    timer_.OnTimer = [this] { Refresh(); };
}

SoundLevelDisplay::~SoundLevelDisplay() { bar_.RemoveOwnerDrawnPart(); }

void SoundLevelDisplay::SoundDeviceChanged() {
    const bool chosen = pipeline_.SoundAttached();
    if (chosen == timer_.Enabled()) return;  // another device picked in place of one
    timer_.SetEnabled(chosen);
    if (!chosen) {
        bar_.RemoveOwnerDrawnPart();
        return;
    }
    shownDb_ = kLevelFloorDb;
    clipShown_ = false;
    clipLitUntil_ = 0;
    bar_.SetOwnerDrawnPart({kPartWidth, [this](HDC dc, const RECT& inside, int dpi) { Draw(dc, inside, dpi); }});
}

// Redraws the part only when what it shows changed (a steady tone draws nothing more).
void SoundLevelDisplay::Refresh() {
    const auto reading = pipeline_.SoundMeter().Latest();
    const double db = reading ? reading->Level.PeakDb : kLevelFloorDb;
    const ULONGLONG now = GetTickCount64();
    if (pipeline_.SoundMeter().TakeClipped()) clipLitUntil_ = now + kClipHold;
    const bool clip = now < clipLitUntil_;
    if (db == shownDb_ && clip == clipShown_) return;
    shownDb_ = db;
    clipShown_ = clip;
    bar_.RedrawOwnerDrawnPart();
}

// From the right: the figure (as wide as the widest, "-60 dB"), the clip mark (a square as
// high as the track: an outline, filled while lit), the track filling what is left.
void SoundLevelDisplay::Draw(HDC dc, const RECT& inside, int dpi) const {
    const int space = forms::ScaleToDpi(kSpace, dpi);
    const int margin = forms::ScaleToDpi(kMargin, dpi);
    const std::wstring widest = Figure(kLevelFloorDb);
    SIZE extent{};
    GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
    RECT figure{std::max(inside.left, inside.right - space - extent.cx), inside.top, inside.right - space,
                inside.bottom};
    const std::wstring text = Figure(shownDb_);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &figure,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

    const LONG top = inside.top + margin;
    const LONG bottom = std::max(top + 1, inside.bottom - margin);
    const LONG side = bottom - top;
    const RECT clip{std::max(inside.left, figure.left - space - side), top, std::max(inside.left, figure.left - space),
                    bottom};
    if (clipShown_)
        Fill(dc, clip, kHot);
    else
        Frame(dc, clip, kTrack);

    const RECT track{inside.left + space, top, std::max(inside.left + space, clip.left - space), bottom};
    Fill(dc, track, kTrack);
    const double width = track.right - track.left;
    const auto xAt = [&](double db) {
        return track.left + LONG(std::lround(width * (db - kLevelFloorDb) / -kLevelFloorDb));
    };
    double from = kLevelFloorDb;
    for (const Zone& zone : kZones) {
        const double to = std::min(zone.UpToDb, shownDb_);
        if (to > from) Fill(dc, RECT{xAt(from), top, xAt(to), bottom}, zone.Color);
        from = zone.UpToDb;
    }
}

}  // namespace app
