// TMainForm in this process: its description (both menu trees, window settings) and its
// window handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_form_fixture.h"
#include "web_links.h"

namespace {

struct ExpectedItem {
    const wchar_t* name;
    const wchar_t* parent;
    const wchar_t* caption;
    bool enabled;
    bool checked;
    int tag;
    bool hasHandler;
};

void ExpectMenu(forms::MenuItem& root, const std::vector<ExpectedItem>& expected) {
    // Walk the tree depth first, which is the order of the tables.
    std::vector<forms::MenuItem*> items;
    auto walk = [&](auto& self, forms::MenuItem& item) -> void {
        for (int i = 0; i < item.Count(); ++i) {
            items.push_back(&item.Item(i));
            self(self, item.Item(i));
        }
    };
    walk(walk, root);
    ASSERT_EQ(items.size(), expected.size()) << "items of " << std::string(root.Name().begin(), root.Name().end());
    for (size_t i = 0; i < items.size(); ++i) {
        const forms::MenuItem& item = *items[i];
        const ExpectedItem& want = expected[i];
        SCOPED_TRACE(std::string(want.name, want.name + wcslen(want.name)));
        EXPECT_EQ(item.Name(), want.name);
        EXPECT_EQ(item.Parent()->Name(), want.parent ? want.parent : root.Name());
        EXPECT_EQ(item.Caption(), want.caption);
        EXPECT_EQ(item.Enabled(), want.enabled);
        EXPECT_EQ(item.Checked(), want.checked);
        EXPECT_EQ(item.Tag(), want.tag);
        EXPECT_EQ(static_cast<bool>(item.OnClick), want.hasHandler);
    }
}

TEST_F(MainFormTest, MenuBarMatchesTheFormDescription) {
    ExpectMenu(form->MainMenu1.Items(), {
        {L"File1", nullptr, L"File", true, false, 0, false},
        {L"Start1", L"File1", L"Start", false, false, 0, true},
        {L"Stop1", L"File1", L"Stop", false, false, 0, true},
        {L"N7", L"File1", L"-", true, false, 0, false},
        {L"StartCapture1", L"File1", L"Start Capture Avi", true, false, 0, true},
        {L"CaptureStop1", L"File1", L"Stop Capture Avi", true, false, 0, true},
        {L"Video1", nullptr, L"Video", true, false, 0, false},
        {L"VideoFormats1", nullptr, L"Video Formats", true, false, 0, false},
        {L"Audio1", nullptr, L"Audio", true, false, 0, false},
        {L"AudioFormats1", nullptr, L"Audio Formats", true, false, 0, false},
        {L"AudioInputLines1", nullptr, L"Audio InputLines", true, false, 0, false},
        {L"About1", nullptr, L"About", true, false, 0, false},
        {L"LinkItem1", L"About1", kLinkItem1Address, true, false, 0, true},
        {L"LinkItem2", L"About1", kLinkItem2Address, true, false, 0, true},
        {L"LinkItem3", L"About1", kLinkItem3Address, true, false, 0, true},
    });
}

TEST_F(MainFormTest, ContextMenuMatchesTheFormDescription) {
    ExpectMenu(form->PopupMenu1.Items(), {
        {L"File2", nullptr, L"File", true, false, 0, false},
        {L"Start2", L"File2", L"Start", true, false, 0, true},
        {L"Stop2", L"File2", L"Stop", true, false, 0, true},
        {L"N17", L"File2", L"-", true, false, 0, false},
        {L"StartCaptureAvi1", L"File2", L"Start Capture Avi", true, false, 0, true},
        {L"StopCaptureAvi1", L"File2", L"Stop Capture Avi", true, false, 0, true},
        {L"N16", nullptr, L"-", true, false, 0, false},
        {L"N3", nullptr, L"隐藏/显示", true, false, 0, true},
        {L"N15", nullptr, L"简单/标准界面", true, false, 0, true},
        {L"N4", nullptr, L"还原大小", true, false, 0, true},
        {L"N5", nullptr, L"-", true, false, 0, false},
        {L"N8", nullptr, L"鼠标穿透", true, false, 0, true},
        {L"N9", nullptr, L"窗口位置", true, false, 0, false},
        {L"N11", L"N9", L"桌面", true, false, 0, true},
        {L"N12", L"N9", L"标准", true, true, 0, true},
        {L"N13", L"N9", L"前端", true, false, 0, true},
        {L"N10", nullptr, L"-", true, false, 0, false},
        {L"N2", nullptr, L"透明度", true, false, 0, false},
        {L"N1001", L"N2", L"95%", true, false, 95, true},
        {L"N901", L"N2", L"90%", true, false, 90, true},
        {L"N801", L"N2", L"80%", true, false, 80, true},
        {L"N601", L"N2", L"60%", true, false, 60, true},
        {L"N401", L"N2", L"40%", true, false, 40, true},
        {L"N14", L"N2", L"20%", true, false, 20, true},
        {L"N01", L"N2", L"0%", true, true, 0, true},
        {L"N1", nullptr, L"-", true, false, 0, false},
        {L"N6", nullptr, L"关闭", true, false, 0, true},
    });
}

TEST_F(MainFormTest, MenusAreOwnerDrawnInSimSunAndTheBarIsShown) {
    EXPECT_TRUE(form->PopupMenu1.OwnerDraw());
    EXPECT_EQ(GetMenu(form->Handle()), form->MainMenu1.Handle());
    EXPECT_EQ(form->XPMenu1.Look().iconWidth, 24);
    // The captions are Chinese: the font must be one that has them (here through Wine's
    // replacement of SimSun).
    EXPECT_EQ(form->XPMenu1.FontFace(), L"SimSun");
}

TEST_F(MainFormTest, WindowOpensCentredOpaqueAndLayeredWithTheDescribedClientArea) {
    HWND window = form->Handle();
    EXPECT_TRUE(IsWindowVisible(window));
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Tolvi1.0");
    EXPECT_EQ(form->ClientWidth(), 640);
    EXPECT_EQ(form->ClientHeight(), 500);
    EXPECT_EQ(GetWindow(window, GW_OWNER), forms::Application::Instance().Handle());

    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.left, std::max(0L, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2));
    EXPECT_EQ(outer.top, std::max(0L, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2));

    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
}

TEST_F(MainFormTest, PictureIsBlackAndFillsTheAreaAboveTheStatusBar) {
    RECT picture{}, status{};
    GetWindowRect(form->VideoWindow.Handle(), &picture);
    GetWindowRect(form->StatusBar.Handle(), &status);
    EXPECT_EQ(picture.bottom, status.top);
    EXPECT_EQ(picture.right - picture.left, 640);
    EXPECT_EQ((picture.bottom - picture.top) + (status.bottom - status.top), 500);
    EXPECT_EQ(form->VideoWindow.Color(), RGB(0, 0, 0));
    EXPECT_EQ(form->VideoWindow.PopupMenu, &form->PopupMenu1);
}

TEST_F(MainFormTest, CloseEndsTheMessageLoop) {
    forms::Application::Instance().SetMainForm(form.get());
    form->N6->Click();
    forms::Application::Instance().SetMainForm(nullptr);
    EXPECT_FALSE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(DrainQuit()) << "closing the main window ends the message loop";
    EXPECT_TRUE(recorder.errors.empty());
}

TEST_F(MainFormTest, SecondCopysRequestShowsTheHiddenWindowInFront) {
    const UINT activate = RegisterWindowMessageW(L"UM_ACTIVEATE");
    ASSERT_EQ(form->ActivateMessage(), activate);
    form->Hide();
    SendMessageW(form->Handle(), activate, 0, 0);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

}  // namespace
