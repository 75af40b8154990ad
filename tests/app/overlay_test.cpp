// The overlay commands on a real window: transparency levels, click-through, window levels and
// the compact view.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "main_form_fixture.h"

using namespace app;

namespace {

LONG ExStyle(HWND window) { return GetWindowLongW(window, GWL_EXSTYLE); }

BYTE LayeredAlpha(HWND window) {
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
    return alpha;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A plain top-level window of a class of its own, destroyed with the object.
class PlainWindow {
public:
    PlainWindow(const wchar_t* className, const wchar_t* title, const RECT& bounds) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);  // again for a later test: already there, which is fine
        window_ = CreateWindowExW(0, className, title, WS_POPUP | WS_VISIBLE, bounds.left, bounds.top,
                                  bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    ~PlainWindow() { DestroyWindow(window_); }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;
    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

TEST_F(MainFormTest, EachTransparencyLevelChecksItsItemAloneAndSetsItsAlpha) {
    const struct {
        forms::MenuItem* TMainForm::*item;
        BYTE alpha;
    } levels[] = {
        {&TMainForm::N1001, 13}, {&TMainForm::N901, 25}, {&TMainForm::N801, 51}, {&TMainForm::N601, 102},
        {&TMainForm::N401, 153}, {&TMainForm::N14, 204}, {&TMainForm::N01, 255}, {&TMainForm::N901, 25},
        {&TMainForm::N901, 25},  // the level already checked: the same again
    };
    for (const auto& level : levels) {
        forms::MenuItem& picked = *(form.get()->*level.item);
        SCOPED_TRACE(Narrow(picked.Caption()));
        picked.Click();
        for (int i = 0; i < form->N2->Count(); ++i)
            EXPECT_EQ(form->N2->Item(i).Checked(), &form->N2->Item(i) == &picked) << Narrow(form->N2->Item(i).Name());
        EXPECT_TRUE(ExStyle(form->Handle()) & WS_EX_LAYERED);
        EXPECT_FALSE(ExStyle(form->Handle()) & WS_EX_TRANSPARENT);
        EXPECT_EQ(LayeredAlpha(form->Handle()), level.alpha);
    }
}

TEST_F(MainFormTest, ClickThroughHandsThePointToTheWindowBeneathAndBackKeepingTheLevel) {
    RECT bounds{};
    GetWindowRect(form->Handle(), &bounds);
    PlainWindow beneath(L"TolviTestBeneath", L"beneath", bounds);
    SetWindowPos(beneath.Handle(), form->Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT picture{};
    GetWindowRect(form->VideoWindow.Handle(), &picture);
    const POINT overPicture{(picture.left + picture.right) / 2, (picture.top + picture.bottom) / 2};
    const POINT overCaption{(bounds.left + bounds.right) / 2, bounds.top + 5};
    auto owner = [](POINT point) { return GetAncestor(WindowFromPoint(point), GA_ROOT); };
    ASSERT_EQ(owner(overPicture), form->Handle());

    form->N601->Click();
    form->N8->Click();
    EXPECT_TRUE(form->N8->Checked());
    EXPECT_EQ(ExStyle(form->Handle()) & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED | WS_EX_TRANSPARENT);
    EXPECT_EQ(owner(overPicture), beneath.Handle());
    EXPECT_EQ(owner(overCaption), beneath.Handle());

    form->N401->Click();  // a new level keeps click-through on
    EXPECT_EQ(owner(overPicture), beneath.Handle());
    EXPECT_TRUE(form->N8->Checked());

    form->N8->Click();
    EXPECT_FALSE(form->N8->Checked());
    EXPECT_EQ(ExStyle(form->Handle()) & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED);
    EXPECT_EQ(owner(overPicture), form->Handle());
    EXPECT_EQ(LayeredAlpha(form->Handle()), 153) << "the level is kept";
    EXPECT_TRUE(form->N401->Checked());
}

enum class Level { Desktop, Standard, Front };

class WindowLevelTest : public MainFormTest {
protected:
    forms::MenuItem& ItemOf(Level level) {
        return *(level == Level::Desktop ? form->N11 : level == Level::Standard ? form->N12 : form->N13);
    }
    void ExpectLevel(Level level, HWND parent, bool topmost) {
        EXPECT_EQ(form->N11->Checked(), level == Level::Desktop);
        EXPECT_EQ(form->N12->Checked(), level == Level::Standard);
        EXPECT_EQ(form->N13->Checked(), level == Level::Front);
        EXPECT_EQ(GetAncestor(form->Handle(), GA_PARENT), parent);
        EXPECT_EQ((ExStyle(form->Handle()) & WS_EX_TOPMOST) != 0, topmost);
    }
};

TEST_F(WindowLevelTest, EveryTransitionSetsTheParentAndTheBand) {
    // The desktop's icon window, as the shell makes it.
    const PlainWindow programManager(L"Progman", L"Program Manager", RECT{0, 0, 1280, 1024});
    const HWND desktop = GetDesktopWindow();
    const struct {
        Level from, to;
        bool onProgman, topmost;
    } transitions[] = {
        {Level::Desktop, Level::Desktop, true, false},
        {Level::Desktop, Level::Standard, false, false},
        {Level::Desktop, Level::Front, false, true},
        {Level::Standard, Level::Desktop, true, false},
        {Level::Standard, Level::Standard, false, false},
        {Level::Standard, Level::Front, false, true},
        // From the front to the desktop no band is set: only the parent changes.
        {Level::Front, Level::Desktop, true, true},
        {Level::Front, Level::Standard, false, false},
        {Level::Front, Level::Front, false, true},
    };
    for (const auto& transition : transitions) {
        SCOPED_TRACE(testing::Message() << "from " << static_cast<int>(transition.from) << " to "
                                        << static_cast<int>(transition.to));
        form->N12->Click();
        ItemOf(transition.from).Click();
        ItemOf(transition.to).Click();
        ExpectLevel(transition.to, transition.onProgman ? programManager.Handle() : desktop, transition.topmost);
    }
    form->N12->Click();  // top-level again before the program manager goes
}

// The messages a window of this thread is sent while a hook is in place: whether it was hidden
// or lost the activation meanwhile.
class SentMessages {
public:
    explicit SentMessages(HWND window)
        : hook_(SetWindowsHookExW(WH_CALLWNDPROC, &Seen, nullptr, GetCurrentThreadId())) {
        watched_ = window;
        hidden_ = deactivated_ = 0;
    }
    ~SentMessages() { UnhookWindowsHookEx(hook_); }
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;
    int Hidden() const { return hidden_; }
    int Deactivated() const { return deactivated_; }

private:
    static LRESULT CALLBACK Seen(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (sent.hwnd == watched_ && sent.message == WM_SHOWWINDOW && !sent.wParam) ++hidden_;
            if (sent.hwnd == watched_ && sent.message == WM_ACTIVATE && LOWORD(sent.wParam) == WA_INACTIVE)
                ++deactivated_;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HWND watched_ = nullptr;
    static inline int hidden_ = 0;
    static inline int deactivated_ = 0;
    HHOOK hook_;
};

// Between the standard level and the front the window stays a top-level window: it is neither
// hidden nor does it hand the activation to the window beneath on the way (that would flicker,
// and under Wine could leave the other program's window raised above the one in front).
TEST_F(WindowLevelTest, ATopLevelWindowStaysShownAndActiveBetweenTheStandardLevelAndTheFront) {
    RECT bounds{};
    GetWindowRect(form->Handle(), &bounds);
    PlainWindow beneath(L"TolviTestBeneath", L"beneath", bounds);
    SetWindowPos(beneath.Handle(), form->Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(form->Handle());
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    const Level path[] = {Level::Front, Level::Front, Level::Standard, Level::Standard, Level::Front};
    for (const Level level : path) {
        SCOPED_TRACE(Narrow(ItemOf(level).Name()));
        const SentMessages sent(form->Handle());
        ItemOf(level).Click();
        EXPECT_EQ(sent.Hidden(), 0);
        EXPECT_EQ(sent.Deactivated(), 0);
        EXPECT_EQ(GetActiveWindow(), form->Handle());
        ExpectLevel(level, GetDesktopWindow(), level == Level::Front);
    }
    form->N12->Click();
}

TEST_F(WindowLevelTest, WithoutAProgramManagerTheDesktopLevelLeavesTheWindowTopLevel) {
    ASSERT_EQ(FindWindowW(L"Progman", L"Program Manager"), nullptr);
    form->N11->Click();
    ExpectLevel(Level::Desktop, GetDesktopWindow(), false);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

// The desktop's icon window as on two monitors side by side with the primary one on the right:
// it covers -1280..1280, so its client area starts at x = -1280.
constexpr RECT kTwoMonitorDesktop{-1280, 0, 1280, 1024};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST_F(WindowLevelTest, EveryLevelKeepsTheWindowWhereItIsOnTheScreen) {
    const PlainWindow programManager(L"Progman", L"Program Manager", kTwoMonitorDesktop);
    SetWindowPos(form->Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT place{};
    GetWindowRect(form->Handle(), &place);
    const Level path[] = {Level::Desktop, Level::Standard, Level::Desktop, Level::Front,
                          Level::Desktop, Level::Desktop,  Level::Front,   Level::Standard};
    for (const Level level : path) {
        ItemOf(level).Click();
        RECT now{};
        GetWindowRect(form->Handle(), &now);
        EXPECT_TRUE(SameRect(now, place))
            << "after " << Narrow(ItemOf(level).Name()) << ": " << Text(now) << ", was " << Text(place);
        EXPECT_EQ(GetAncestor(form->Handle(), GA_PARENT),
                  level == Level::Desktop ? programManager.Handle() : GetDesktopWindow());
    }
    form->N12->Click();
}

// The desktop's window in a thread of its own, as the shell's is in a process of its own: ended,
// it destroys its windows, as the shell's end does, while this thread answers the messages that
// brings (the WM_DESTROY of its windows on the desktop).
class ShellThread {
public:
    explicit ShellThread(const RECT& bounds) : ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle) {
        std::promise<std::pair<HWND, DWORD>> made;
        auto window = made.get_future();
        thread_ = std::thread([this, bounds, &made] {
            {
                PlainWindow programManager(L"Progman", L"Program Manager", bounds);
                made.set_value({programManager.Handle(), GetCurrentThreadId()});
                MSG message;
                while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                    if (message.hwnd == nullptr && message.message == WM_APP) break;
                    DispatchMessageW(&message);
                }
            }  // the window is destroyed here
            SetEvent(ended_.get());
        });
        std::tie(window_, threadId_) = window.get();
    }
    ~ShellThread() { End(); }
    ShellThread(const ShellThread&) = delete;
    ShellThread& operator=(const ShellThread&) = delete;

    HWND Handle() const { return window_; }
    void End() {
        if (!thread_.joinable()) return;
        PostThreadMessageW(threadId_, WM_APP, 0, 0);
        HANDLE ended = ended_.get();
        while (MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // delivers the sent messages
        }
        thread_.join();
    }

private:
    std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseHandle)> ended_;
    std::thread thread_;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
};

TEST_F(WindowLevelTest, TheDesktopWindowGoingAwayIsNoticedWithTheWindowsLastPlace) {
    ShellThread shell(kTwoMonitorDesktop);
    ASSERT_NE(shell.Handle(), nullptr);
    SetWindowPos(form->Handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    form->N11->Click();
    ASSERT_EQ(GetAncestor(form->Handle(), GA_PARENT), shell.Handle());
    // Dragged on the desktop meanwhile.
    SetWindowPos(form->Handle(), nullptr, 1280 + 350, 230, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT place{};
    GetWindowRect(form->Handle(), &place);
    ASSERT_EQ(place.left, 350) << "a child's position is in its parent's client coordinates";
    EXPECT_FALSE(form->DesktopWatch.WindowLost());

    shell.End();
    EXPECT_TRUE(form->DesktopWatch.WindowLost()) << "the window went with the desktop's window";
    EXPECT_TRUE(SameRect(form->DesktopWatch.LastPlace(), place))
        << Text(form->DesktopWatch.LastPlace()) << ", was " << Text(place);
    EXPECT_TRUE(DrainQuit()) << "the message loop ends, so that start-up makes the window anew";
}

TEST_F(MainFormTest, CompactViewTwiceGivesBackCaptionMenuStatusBarAndTop) {
    const HWND window = form->Handle();
    RECT before{};
    GetWindowRect(window, &before);

    form->N15->Click();
    RECT compact{};
    GetWindowRect(window, &compact);
    EXPECT_FALSE(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(form->StatusBar.Visible());
    EXPECT_EQ(compact.top, before.top + 40);
    EXPECT_EQ(form->N5->Tag(), 1);
    RECT picture{};
    GetClientRect(form->VideoWindow.Handle(), &picture);
    EXPECT_EQ(picture.bottom, form->ClientHeight()) << "the picture fills the client area";

    form->N15->Click();
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(GetMenu(window), form->MainMenu1.Handle());
    EXPECT_TRUE(form->StatusBar.Visible());
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(form->N5->Tag(), 0);
    EXPECT_EQ(form->ClientHeight(), 500);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME) << "the sizing frame stays";
}

// Notes whether the system's move loop runs, from a timer that the loop dispatches, and ends it
// as Escape does (after two and a half seconds at the latest).
bool g_sawMoveLoop;
int g_moveTicks;
void CALLBACK NoteAndEndTheMoveLoop(HWND, UINT, UINT_PTR, DWORD) {
    GUITHREADINFO thread{sizeof(thread)};
    GetGUIThreadInfo(GetCurrentThreadId(), &thread);
    if (thread.flags & GUI_INMOVESIZE) g_sawMoveLoop = true;
    if (g_sawMoveLoop || ++g_moveTicks > 50) PostMessageW(thread.hwndCapture, WM_KEYDOWN, VK_ESCAPE, 0);
}

TEST_F(MainFormTest, LeftPressOnThePictureMovesTheWindowRightPressLeavesTheContextMenuItsClick) {
    const struct {
        UINT press;
        bool moves;
    } presses[] = {{WM_LBUTTONDOWN, true}, {WM_RBUTTONDOWN, false}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.press);
        g_sawMoveLoop = false;
        g_moveTicks = 0;
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &NoteAndEndTheMoveLoop);
        SendMessageW(form->VideoWindow.Handle(), press.press, 0, MAKELPARAM(20, 20));
        KillTimer(nullptr, timer);
        EXPECT_EQ(g_sawMoveLoop, press.moves);
    }
}

}  // namespace
