// Commands: one action offered by items in two menus, its state set once for all of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/command.h"
#include "forms/menu_item.h"

namespace {

// The menu bar's File and the context menu's File, each with a Start and a choice of three.
struct TwoMenus {
    forms::MenuItem bar{L"File1"};
    forms::MenuItem popup{L"File2"};
    forms::Command start;
    forms::Command level;
    std::vector<forms::MenuItem*> starts, levels;

    TwoMenus() {
        for (forms::MenuItem* menu : {&bar, &popup}) {
            starts.push_back(&menu->Add(std::make_unique<forms::MenuItem>(L"Start", L"Start")));
            start.Bind(*starts.back());
            for (const wchar_t* caption : {L"Low", L"Middle", L"High"}) {
                levels.push_back(&menu->Add(std::make_unique<forms::MenuItem>(caption, caption)));
                level.Bind(*levels.back());
            }
        }
    }
    std::vector<bool> LevelChecks() const {
        std::vector<bool> checks;
        for (const forms::MenuItem* item : levels) checks.push_back(item->Checked());
        return checks;
    }
};

TEST(Command, EveryItemRunsItAndShowsTheStateSetOnceOnTheCommand) {
    TwoMenus menus;
    std::vector<forms::MenuItem*> senders;
    menus.start.OnExecute = [&](forms::MenuItem& sender) { senders.push_back(&sender); };
    for (forms::MenuItem* item : menus.starts) item->Click();
    EXPECT_EQ(senders, menus.starts) << "each item's click runs the command with the item as sender";
    EXPECT_EQ(forms::Command::Of(*menus.starts[1]), &menus.start);

    menus.start.SetEnabled(false);
    for (const forms::MenuItem* item : menus.starts) EXPECT_FALSE(item->Enabled());
    menus.start.Execute();
    menus.starts[1]->Click();
    EXPECT_EQ(senders.size(), 2u) << "a disabled command runs neither from code nor from an item";

    menus.start.SetEnabled(true);
    menus.start.Execute();
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_EQ(senders.back(), menus.starts[0]) << "from code the first item is the sender";

    menus.start.SetChecked(true);
    for (const forms::MenuItem* item : menus.starts) EXPECT_TRUE(item->Checked());
    menus.start.SetChecked(false);
    for (const forms::MenuItem* item : menus.starts) EXPECT_FALSE(item->Checked());

    menus.start.SetCaption(L"Resume");
    forms::MenuItem& later = menus.bar.Add(std::make_unique<forms::MenuItem>(L"Later", L"Later"));
    menus.start.Bind(later);
    for (const forms::MenuItem* item : menus.start.Items()) EXPECT_EQ(item->Caption(), L"Resume");
    menus.start.Unbind(later);
}

// An item's choice is its place among the command's items in its own menu.
TEST(Command, AChoiceIsCheckedInEveryMenuAndAnItemAddedLaterShowsIt) {
    TwoMenus menus;
    EXPECT_EQ(menus.level.Choice(), -1);
    menus.level.CheckChoice(*menus.levels[4]);  // the context menu's "Middle"
    EXPECT_EQ(menus.level.Choice(), 1);
    EXPECT_EQ(menus.LevelChecks(), (std::vector<bool>{false, true, false, false, true, false}));
    menus.level.CheckChoice(2);
    EXPECT_EQ(menus.LevelChecks(), (std::vector<bool>{false, false, true, false, false, true}));

    // A fourth choice, made at run time in both menus: checked as it is bound, and forgotten
    // before it is freed.
    menus.level.CheckChoice(3);
    for (forms::MenuItem* menu : {&menus.bar, &menus.popup}) {
        forms::MenuItem& extra = menu->Add(std::make_unique<forms::MenuItem>(L"Top", L"Top"));
        menus.level.Bind(extra);
        EXPECT_TRUE(extra.Checked());
        EXPECT_EQ(menus.level.ChoiceOf(extra), 3);
    }
    for (forms::MenuItem* menu : {&menus.bar, &menus.popup}) {
        menus.level.Unbind(menu->Item(menu->Count() - 1));
        menu->Delete(menu->Count() - 1);
    }
    EXPECT_EQ(menus.level.Items().size(), 6u);
    menus.level.CheckChoice(-1);
    EXPECT_FALSE(menus.level.Checked());
    EXPECT_EQ(menus.LevelChecks(), std::vector<bool>(6, false));
}

}  // namespace
