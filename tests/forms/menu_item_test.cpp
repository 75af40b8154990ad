#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/component_names.h"
#include "forms/error.h"
#include "forms/menu.h"
#include "forms/menu_item.h"
#include "forms/menu_painter.h"

namespace {

TEST(MenuItem, ClickRunsTheHandlerWithTheItemAsSenderOnlyWhileEnabled) {
    forms::MenuItem item(L"Start1", L"Start");
    int clicks = 0;
    forms::MenuItem* sender = nullptr;
    item.OnClick = [&](forms::MenuItem& from) {
        ++clicks;
        sender = &from;
    };

    item.SetEnabled(false);
    item.Click();
    EXPECT_EQ(clicks, 0) << "a disabled item runs nothing";

    item.SetEnabled(true);
    item.Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, &item);
}

TEST(MenuItem, HandlerMayFreeItsOwnItem) {
    forms::ComponentNames names;
    forms::Menu menu(L"Menu", forms::Menu::Kind::Popup, names);
    forms::MenuItem& parent = menu.Items().Add(std::make_unique<forms::MenuItem>(L"Video1", L"Video"));
    forms::MenuItem& item = parent.Add(std::make_unique<forms::MenuItem>(L"Video_sub_0", L"Camera"));
    bool ran = false;
    item.OnClick = [&](forms::MenuItem&) {
        parent.Clear();
        ran = true;
    };
    item.Click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(parent.Count(), 0);
}

// Every item holds a command identifier of its own while it lives; once all are in use a new
// item is refused with an error (it used to search for a free one for ever), and an
// identifier freed with its item serves again.
TEST(MenuItem, ANewItemIsRefusedOnceEveryCommandIdentifierIsInUse) {
    forms::MenuItem parent(L"Parent");
    std::wstring refusal;
    for (int made = 0; made < 70000 && refusal.empty(); ++made) {
        try {
            parent.Add(std::make_unique<forms::MenuItem>(L"Item"));
        } catch (const forms::Error& error) {
            refusal = error.Text();
        }
    }
    EXPECT_EQ(refusal, L"No menu item can be added: all 61184 command identifiers are in use");
    EXPECT_LT(parent.Count(), 61184) << "this process's other items hold identifiers too";
    EXPECT_GT(parent.Count(), 61000);
    const UINT freed = parent.Item(5).CommandId();
    parent.Delete(5);
    forms::MenuItem& again = parent.Add(std::make_unique<forms::MenuItem>(L"Again"));
    EXPECT_EQ(again.CommandId(), freed);
    EXPECT_EQ(forms::MenuItem::FromCommand(freed), &again);
}

TEST(MenuItem, IndexOutsideTheListRaisesListIndexOutOfBounds) {
    forms::MenuItem parent(L"Parent");
    parent.Add(std::make_unique<forms::MenuItem>(L"Child"));
    for (int index : {-1, 1, 7}) {
        try {
            parent.Item(index);
            ADD_FAILURE() << "index " << index;
        } catch (const forms::Error& error) {
            EXPECT_EQ(error.Text(), forms::Format(L"List index out of bounds (%d)", index));
        }
    }
}

TEST(Menu, RunTimeItemsHaveUniqueNamesAndTheirNamesAreFreedWithThem) {
    forms::ComponentNames names;
    forms::Menu menu(L"MainMenu1", forms::Menu::Kind::Bar, names);
    forms::MenuItem& video = menu.Items().Add(std::make_unique<forms::MenuItem>(L"Video1", L"Video"));
    video.Add(std::make_unique<forms::MenuItem>(L"Video_sub_0", L"Camera"));

    EXPECT_TRUE(names.Contains(L"Video_sub_0"));
    EXPECT_THROW(video.Add(std::make_unique<forms::MenuItem>(L"Video_sub_0", L"Other")), forms::Error);
    EXPECT_EQ(video.Count(), 1) << "a refused item is not added";

    video.Clear();
    EXPECT_FALSE(names.Contains(L"Video_sub_0"));
    video.Add(std::make_unique<forms::MenuItem>(L"Video_sub_0", L"Camera again"));
    EXPECT_EQ(video.Count(), 1);
}

TEST(Menu, NativeMenuFollowsTheItemsWhenItIsAboutToBeShown) {
    forms::ComponentNames names;
    forms::Menu menu(L"PopupMenu1", forms::Menu::Kind::Popup, names);
    menu.SetOwnerDraw(true);
    forms::MenuItem& level = menu.Items().Add(std::make_unique<forms::MenuItem>(L"N9", L"窗口位置"));
    level.Add(std::make_unique<forms::MenuItem>(L"N11", L"桌面"));
    forms::MenuItem& standard = level.Add(std::make_unique<forms::MenuItem>(L"N12", L"标准"));
    menu.Items().Add(std::make_unique<forms::MenuItem>(L"N1", L"-"));

    HMENU root = menu.Handle();
    ASSERT_EQ(GetMenuItemCount(root), 2);
    MENUITEMINFOW info{sizeof(info)};
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    GetMenuItemInfoW(root, 0, TRUE, &info);
    EXPECT_EQ(info.hSubMenu, level.SubmenuHandle());
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    GetMenuItemInfoW(root, 1, TRUE, &info);
    EXPECT_TRUE(info.fType & MFT_SEPARATOR);

    standard.SetChecked(true);
    standard.SetEnabled(false);
    EXPECT_TRUE(level.SubmenuOutOfDate());
    level.UpdateSubmenu();  // what WM_INITMENUPOPUP does
    info.fMask = MIIM_STATE | MIIM_ID;
    GetMenuItemInfoW(level.SubmenuHandle(), 1, TRUE, &info);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    EXPECT_TRUE(info.fState & MFS_DISABLED);
    EXPECT_EQ(forms::MenuItem::FromCommand(info.wID), &standard);
}

// A shortcut shown at the right of an item: the native entry carries it after a tab (what
// GetMenuString and assistive technology read), the painter makes room for it and draws it at
// the right; taken away, the entry is the caption alone again.
TEST(Menu, ShortCutTextFollowsTheCaptionInTheEntryAndIsDrawnAtTheRight) {
    forms::ComponentNames names;
    forms::Menu menu(L"PopupMenu1", forms::Menu::Kind::Popup, names);
    menu.SetOwnerDraw(true);
    forms::MenuItem& item = menu.Items().Add(std::make_unique<forms::MenuItem>(L"N8", L"鼠标穿透"));
    const forms::MenuPainter painter(forms::MenuLook{});

    struct Shown {
        std::wstring entry;       // GetMenuString
        std::wstring accessible;  // the MSAAMENUINFO at the start of the item data
        UINT width;               // as measured
        int inkAtRight;           // pixels drawn in the right half of the item
    };
    const auto show = [&]() {
        Shown shown{};
        HMENU native = menu.Handle();  // brought up to date
        wchar_t text[64]{};
        GetMenuStringW(native, 0, text, 64, MF_BYPOSITION);
        shown.entry = text;
        MENUITEMINFOW info{sizeof(info)};
        info.fMask = MIIM_DATA;
        GetMenuItemInfoW(native, 0, TRUE, &info);
        const auto* data = reinterpret_cast<const MSAAMENUINFO*>(info.dwItemData);
        shown.accessible.assign(data->pszWText, data->cchWText);

        MEASUREITEMSTRUCT measure{ODT_MENU};
        measure.itemData = info.dwItemData;
        painter.Measure(measure);
        shown.width = measure.itemWidth;

        // Drawn 300 pixels wide into a bitmap: the caption sits at the left, so ink in the right
        // half (short of the submenu arrow's room) is the shortcut.
        constexpr int kWidth = 300, kHeight = 22;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT draw{ODT_MENU};
        draw.hDC = dc;
        draw.rcItem = {0, 0, kWidth, kHeight};
        draw.itemData = info.dwItemData;
        painter.Draw(draw);
        const COLORREF background = GetPixel(dc, kWidth / 2, 1);
        for (int x = kWidth / 2; x < kWidth - 24; ++x)
            for (int y = 0; y < kHeight; ++y) shown.inkAtRight += GetPixel(dc, x, y) != background;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return shown;
    };

    const Shown plain = show();
    EXPECT_EQ(plain.entry, L"鼠标穿透");
    EXPECT_EQ(plain.accessible, L"鼠标穿透");
    EXPECT_EQ(plain.inkAtRight, 0) << "nothing at the right without a shortcut";

    item.SetShortCutText(L"Ctrl+Alt+F12");
    EXPECT_EQ(item.Caption(), L"鼠标穿透") << "the caption stays as it is";
    const Shown withKeys = show();
    EXPECT_EQ(withKeys.entry, L"鼠标穿透\tCtrl+Alt+F12");
    EXPECT_EQ(withKeys.accessible, L"鼠标穿透\tCtrl+Alt+F12");
    EXPECT_GT(withKeys.width, plain.width + 40) << "room made for the shortcut";
    EXPECT_GT(withKeys.inkAtRight, 20) << "the shortcut drawn at the right";

    item.SetShortCutText(L"");
    const Shown again = show();
    EXPECT_EQ(again.entry, L"鼠标穿透");
    EXPECT_EQ(again.accessible, L"鼠标穿透");
    EXPECT_EQ(again.width, plain.width);
}

TEST(Menu, ItemsInsertedAndDeletedInTheMiddleKeepTheOthersInOrderInTheNativeMenu) {
    forms::ComponentNames names;
    forms::Menu menu(L"MainMenu1", forms::Menu::Kind::Bar, names);
    forms::MenuItem& video = menu.Items().Add(std::make_unique<forms::MenuItem>(L"Video1", L"Video"));
    video.Add(std::make_unique<forms::MenuItem>(L"N18", L"-"));
    video.Add(std::make_unique<forms::MenuItem>(L"VideoProperties1", L"Properties..."));
    video.Insert(0, std::make_unique<forms::MenuItem>(L"Video_sub_1", L"Camera B"));
    video.Insert(0, std::make_unique<forms::MenuItem>(L"Video_sub_0", L"Camera A"));

    auto nativeCaptions = [&] {
        video.UpdateSubmenu();
        std::vector<std::wstring> captions;
        HMENU native = video.SubmenuHandle();
        for (int i = 0; i < GetMenuItemCount(native); ++i) {
            wchar_t text[64] = L"";
            MENUITEMINFOW info{sizeof(info)};
            info.fMask = MIIM_FTYPE | MIIM_ID;
            GetMenuItemInfoW(native, static_cast<UINT>(i), TRUE, &info);
            GetMenuStringW(native, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            EXPECT_EQ(forms::MenuItem::FromCommand(info.wID), &video.Item(i)) << "entry " << i;
            captions.push_back(info.fType & MFT_SEPARATOR ? L"-" : text);
        }
        return captions;
    };
    using Captions = std::vector<std::wstring>;
    EXPECT_EQ(nativeCaptions(), (Captions{L"Camera A", L"Camera B", L"-", L"Properties..."}));

    video.Delete(1);
    EXPECT_FALSE(names.Contains(L"Video_sub_1")) << "the deleted item's name is free again";
    video.Delete(0);
    EXPECT_EQ(nativeCaptions(), (Captions{L"-", L"Properties..."}));

    for (int index : {-1, 3}) {
        try {
            video.Insert(index, std::make_unique<forms::MenuItem>(L"Video_sub_9", L"Camera"));
            ADD_FAILURE() << "insert at " << index;
        } catch (const forms::Error& error) {
            EXPECT_EQ(error.Text(), forms::Format(L"List index out of bounds (%d)", index));
        }
    }
    EXPECT_THROW(video.Delete(2), forms::Error);
    EXPECT_EQ(video.Count(), 2);
}

}  // namespace
