// The form's status bar is drawn by the framework, not by the common controls: it must look,
// size and behave as the common controls' simple status bar with a size grip does.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_recorder.h"
#include "forms/control.h"
#include "forms/dpi.h"
#include "forms/form.h"
#include "forms/gdi_objects.h"
#include "forms/status_bar.h"
#include "screen.h"

namespace {

class StatusForm : public forms::Form {
public:
    StatusForm() : forms::Form(L"Status", 480, 200), picture(*this, L"Picture"), status(*this, L"Status") {
        picture.SetAlign(forms::Align::Client);
    }
    forms::Control picture;
    forms::StatusBar status;
};

// The common controls' status bar in a window of its own, as the program had it: simple, with
// a size grip, in the system's status font.
class CommonStatusBar {
public:
    CommonStatusBar(int clientWidth, const std::wstring& text) {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        RECT outer{0, 0, clientWidth, 200};
        AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, outer.right - outer.left,
                                  outer.bottom - outer.top, nullptr, nullptr, nullptr, nullptr);
        bar_ = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent_,
                               nullptr, nullptr, nullptr);
        const NONCLIENTMETRICSW metrics = forms::NonClientMetricsForDpi(forms::SystemDpi());
        font_.Reset(CreateFontIndirectW(&metrics.lfStatusFont));
        SendMessageW(bar_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
        SendMessageW(bar_, SB_SIMPLE, TRUE, 0);
        SendMessageW(bar_, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(bar_, WM_SIZE, 0, 0);
    }
    ~CommonStatusBar() { DestroyWindow(parent_); }
    CommonStatusBar(const CommonStatusBar&) = delete;
    CommonStatusBar& operator=(const CommonStatusBar&) = delete;
    HWND Handle() const { return bar_; }

private:
    forms::OwnedObject font_;  // outlives the windows that use it
    HWND parent_ = nullptr;
    HWND bar_ = nullptr;
};

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

// The window's client area as it draws it into a bitmap of its own (WM_PRINTCLIENT), a pixel a
// value.
std::vector<DWORD> Drawn(HWND window) {
    const SIZE size = ClientSize(window);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    std::vector<DWORD> pixels;
    {
        const forms::OwnedObject bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        const forms::SelectedObject selected(dc, bitmap.Get());
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        GdiFlush();
        const auto* first = static_cast<const DWORD*>(bits);
        pixels.assign(first, first + size.cx * size.cy);
    }
    DeleteDC(dc);
    return pixels;
}

// Where two drawings differ, for the failure message: how many pixels, and the first.
std::string Differences(const std::vector<DWORD>& ours, const std::vector<DWORD>& theirs, int width) {
    size_t count = 0, first = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        if (ours[i] == theirs[i]) continue;
        if (count++ == 0) first = i;
    }
    if (count == 0) return "none";
    return std::to_string(count) + " pixels, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

class StatusBarTest : public ::testing::Test {
protected:
    ErrorRecorder recorder;
};

// In the look of the theme in force: the prefix's visual style, which Wine reads when a process
// starts (SetWindowTheme does not turn it off for a window there).
TEST_F(StatusBarTest, LooksAndSizesAsTheCommonControlsStatusBar) {
    for (const std::wstring text : {L"", L"Time:0:0:3:1", L"Time:1:2:3:4 Capture:C:\\录像\\Tolvi 2.avi"}) {
        SCOPED_TRACE(testing::Message() << "\"" << Utf8(text) << "\"");
        auto form = forms::CreateForm<StatusForm>();
        form->Show();
        form->status.SetSimpleText(text);
        CommonStatusBar common(form->ClientWidth(), text);
        const SIZE ours = ClientSize(form->status.Handle());
        const SIZE theirs = ClientSize(common.Handle());
        ASSERT_EQ(ours.cx, theirs.cx);
        ASSERT_EQ(ours.cy, theirs.cy) << "the same height from the same font";
        const std::vector<DWORD> drawn = Drawn(form->status.Handle());
        EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn.front()), static_cast<long long>(drawn.size()))
            << "something was drawn";
        EXPECT_EQ(Differences(drawn, Drawn(common.Handle()), ours.cx), "none");

        wchar_t windowText[128] = {};
        GetWindowTextW(form->status.Handle(), windowText, 128);
        EXPECT_EQ(windowText, text) << "the text screen readers read";
    }
}

// The owner's part at 100 % and 150 %: as wide as its design width scaled, ending before the
// grip; whatever its owner draws stays inside it, and the text, however long, stops before it.
// Redrawn alone (a meter moving), the screen shows the new part and the bar around it as before.
TEST_F(StatusBarTest, AnOwnerDrawnPartIsScaledAndKeepsItselfAndTheTextApart) {
    constexpr int kDesignWidth = 100;
    constexpr COLORREF kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 200);
    auto form = forms::CreateForm<StatusForm>();
    form->Show();
    HWND bar = form->status.Handle();
    COLORREF fill = kGreen;
    int drawnAt = 0;
    form->status.SetOwnerDrawnPart({kDesignWidth, [&](HDC dc, const RECT&, int dpi) {
                                        drawnAt = dpi;
                                        const forms::OwnedObject brush(CreateSolidBrush(fill));
                                        const RECT everywhere{-1000, -1000, 10000, 10000};
                                        FillRect(dc, &everywhere, static_cast<HBRUSH>(brush.Get()));
                                    }});
    ASSERT_TRUE(form->status.HasOwnerDrawnPart());
    std::vector<int> insideWidths;
    for (const int dpi : {96, 144}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        form->status.DpiChanged(dpi);
        const RECT inside = form->status.OwnerDrawnPartRect();
        const SIZE client = ClientSize(bar);
        insideWidths.push_back(inside.right - inside.left);
        EXPECT_NEAR(inside.right - inside.left, forms::ScaleToDpi(kDesignWidth, dpi), 3);
        EXPECT_LT(inside.right, client.cx - GetSystemMetrics(SM_CXVSCROLL) / 2) << "clear of the grip";
        EXPECT_GT(inside.top, 0);
        EXPECT_LT(inside.bottom, client.cy);

        form->status.SetSimpleText(L"");
        const std::vector<DWORD> bare = Drawn(bar);
        form->status.SetSimpleText(std::wstring(200, L'M'));
        const std::vector<DWORD> longText = Drawn(bar);
        EXPECT_EQ(drawnAt, dpi);
        size_t misplaced = 0, textInGapOrPart = 0;
        for (int y = 0; y < client.cy; ++y)
            for (int x = 0; x < client.cx; ++x) {
                const size_t i = size_t(y) * client.cx + x;
                const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
                if (in != ((bare[i] & 0xFFFFFF) == 0x00C800)) ++misplaced;  // the DIB's 0x00RRGGBB
                if (x >= inside.left - 4 && bare[i] != longText[i]) ++textInGapOrPart;
            }
        EXPECT_EQ(misplaced, 0u) << "the owner's drawing fills its part and nothing else";
        EXPECT_EQ(textInGapOrPart, 0u) << "the text stops before the part";
        EXPECT_NE(std::count(longText.begin(), longText.end(), longText.front()),
                  static_cast<long long>(longText.size()));
    }
    EXPECT_NEAR(insideWidths[1], insideWidths[0] * 3 / 2, 3);

    // On the screen, through the bar's own painting: the part redrawn alone in its new look.
    form->status.DpiChanged(96);
    UpdateWindow(bar);
    RECT onScreen{};
    GetWindowRect(bar, &onScreen);
    const RECT inside = form->status.OwnerDrawnPartRect();
    const auto before = tolvi::test::CaptureScreen(onScreen);
    fill = kBlue;
    form->status.RedrawOwnerDrawnPart();
    UpdateWindow(bar);
    const auto after = tolvi::test::CaptureScreen(onScreen);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    size_t wrong = 0;
    for (LONG y = 0; y < after.height; ++y)
        for (LONG x = 0; x < after.width; ++x) {
            const size_t i = size_t(y) * after.width + x;
            const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            if (in ? after.pixels[i] != 0x0000C8 : after.pixels[i] != before.pixels[i]) ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(before.pixels[size_t(inside.top) * before.width + inside.left], 0x00C800u) << "green before";

    form->status.RemoveOwnerDrawnPart();
    EXPECT_FALSE(form->status.HasOwnerDrawnPart());
    const RECT none = form->status.OwnerDrawnPartRect();
    EXPECT_TRUE(IsRectEmpty(&none));
}

TEST_F(StatusBarTest, TheGripSizesTheFormWhileItCanBeSized) {
    auto form = forms::CreateForm<StatusForm>();
    form->Show();
    HWND bar = form->status.Handle();
    RECT rect{};
    GetWindowRect(bar, &rect);
    const POINT grip{rect.right - 3, rect.bottom - 3};
    const POINT text{rect.left + 10, rect.bottom - 3};
    const auto hitTest = [&](POINT at) {
        return SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(static_cast<short>(at.x), static_cast<short>(at.y)));
    };
    EXPECT_EQ(hitTest(grip), HTBOTTOMRIGHT);
    EXPECT_EQ(hitTest(text), HTCLIENT);

    // Not once the form cannot be sized: without a sizing border, or maximized.
    const LONG_PTR style = GetWindowLongPtrW(form->Handle(), GWL_STYLE);
    SetWindowLongPtrW(form->Handle(), GWL_STYLE, style & ~WS_THICKFRAME);
    EXPECT_EQ(hitTest(grip), HTCLIENT) << "without a sizing border";
    SetWindowLongPtrW(form->Handle(), GWL_STYLE, style);
    ShowWindow(form->Handle(), SW_MAXIMIZE);
    GetWindowRect(bar, &rect);
    EXPECT_EQ(hitTest(POINT{rect.right - 3, rect.bottom - 3}), HTCLIENT) << "maximized";
    ShowWindow(form->Handle(), SW_RESTORE);
}

}  // namespace
