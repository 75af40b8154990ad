// The Audio, Audio Formats and Audio InputLines menus over the virtual microphones: what a
// device pick lists and checks, the error of a line without a mixer and the state it leaves,
// the chosen line switched on by Start, and "<none>" taking the microphone out of the graph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_form_test_util.h"

using namespace app;

namespace {

using namespace app_test;

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

std::wstring Pcm(int rate, int bits, int channels) {
    return L"Major Type: Audio - Sub Type: PCM Format: WaveFormatEx: PCM, " + std::to_wstring(rate) + L" Hertz, " +
           std::to_wstring(bits) + L" Bits, " + std::to_wstring(channels) + L" Channels";
}

struct Item {
    std::wstring Caption;
    bool Checked;
};

std::vector<Item> ItemsOf(const forms::MenuItem& menu) {
    std::vector<Item> items;
    for (int i = 0; i < menu.Count(); ++i) items.push_back({menu.Item(i).Caption(), menu.Item(i).Checked()});
    return items;
}

void ExpectItems(const forms::MenuItem& menu, const wchar_t* prefix, const std::vector<Item>& expected) {
    SCOPED_TRACE(Utf8(menu.Name()));
    ASSERT_EQ(menu.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < menu.Count(); ++i) {
        const forms::MenuItem& item = menu.Item(i);
        EXPECT_EQ(item.Name(), prefix + std::to_wstring(i));
        EXPECT_EQ(item.Tag(), i);
        EXPECT_EQ(item.Caption(), expected[i].Caption) << i;
        EXPECT_EQ(item.Checked(), expected[i].Checked) << i;
    }
}

class AudioMenuTest : public CaptureFormTest {};

TEST_F(AudioMenuTest, DevicePickListsFormatsAndLinesAndChecksTheEnabledLine) {
    const std::vector<Item> kThreeFormats = {
        {Pcm(44100, 16, 2), true}, {Pcm(22050, 16, 1), false}, {Pcm(11025, 8, 1), false}};
    struct Case {
        const wchar_t* Set;
        std::vector<Item> Formats;
        std::vector<Item> Lines;
        int LineTag;
        std::wstring Error;  // empty: none
    };
    const Case cases[] = {
        {L"mic-second-line-on",
         kThreeFormats,
         {{L"Microphone", false}, {L"Line In", true}, {L"CD Player", false}},
         1,
         L""},
        {L"mic-all-lines-off",
         kThreeFormats,
         {{L"Microphone", false}, {L"Line In", false}, {L"CD Player", false}},
         -1,
         L""},
        {L"mic-two-lines-on",
         kThreeFormats,
         {{L"Microphone", false}, {L"Line In", true}, {L"CD Player", false}},
         1,
         L""},
        {L"mic-no-inputs", kThreeFormats, {}, -1, L""},
        {L"mic-two-outputs", {{Pcm(48000, 16, 2), true}, {Pcm(16000, 8, 1), false}}, {{L"Microphone", true}}, 0, L""},
        // The scan ends at the line that has no mixer: its item is listed, no line is checked,
        // and the pick is not completed (Start/Stop stay as they were); the microphone is
        // attached, so the Audio menu checks it: Start records its sound.
        {L"mic-line-without-mixer",
         kThreeFormats,
         {{L"Microphone", false}, {L"Line In", false}},
         0,
         L"Interface not supported."},
        // A microphone that cannot be bound: attached all the same (Start will meet it), so
        // the Audio menu checks it; nothing is listed.
        {L"mic-fails-to-bind", {}, {}, 0, L"Interface not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.Set));
        OpenWith(c.Set);
        ASSERT_EQ(form->Audio1->Count(), 4) << "<none>, the microphone, the separator, Properties...";
        EXPECT_TRUE(form->Stop1->Enabled()) << "the camera's preview runs";

        UserClick(form->Audio1->Item(1));
        const std::vector<std::wstring> errors = TakeErrorTexts();
        EXPECT_EQ(errors, c.Error.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.Error});
        ExpectItems(*form->AudioFormats1, L"AudioFormats1_sub_", c.Formats);
        EXPECT_EQ(form->AudioFormats1->Tag(), 0);
        ExpectItems(*form->AudioInputLines1, L"AudioInputLines1_sub_", c.Lines);
        EXPECT_EQ(form->AudioInputLines1->Tag(), c.LineTag);
        if (c.Formats.empty()) {
            EXPECT_TRUE(form->CaptureGraph.Active()) << "the pick ended with the graph active";
        } else {
            EXPECT_FALSE(form->CaptureGraph.Active());
        }

        // The check names what Start will use: the picked microphone, also after a pick that
        // failed half-way.
        EXPECT_EQ(form->AudioSourceFilter.FilterGraph(), &form->CaptureGraph);
        EXPECT_EQ(form->Audio1->Tag(), 1);
        EXPECT_FALSE(form->Audio1->Item(0).Checked());
        EXPECT_TRUE(form->Audio1->Item(1).Checked());

        const bool picked = c.Error.empty();
        EXPECT_EQ(form->Start1->Enabled(), picked);
        EXPECT_EQ(form->Start2->Enabled(), picked);
        EXPECT_EQ(form->Stop1->Enabled(), !picked);
        EXPECT_EQ(form->Stop2->Enabled(), !picked);
        CloseForm();
    }
}

TEST_F(AudioMenuTest, LineAndFormatPicksMoveTheirChecksOnly) {
    OpenWith(L"mic-all-lines-off");
    UserClick(form->Audio1->Item(1));
    ASSERT_EQ(form->AudioInputLines1->Tag(), -1);
    UserClick(form->AudioInputLines1->Item(2));
    EXPECT_EQ(form->AudioInputLines1->Tag(), 2);
    UserClick(form->AudioInputLines1->Item(0));
    EXPECT_EQ(form->AudioInputLines1->Tag(), 0);
    EXPECT_EQ(ItemsOf(*form->AudioInputLines1)[0].Checked, true);
    EXPECT_EQ(ItemsOf(*form->AudioInputLines1)[2].Checked, false);
    UserClick(form->AudioFormats1->Item(2));
    EXPECT_EQ(form->AudioFormats1->Tag(), 2);
    EXPECT_FALSE(form->AudioFormats1->Item(0).Checked());
    EXPECT_TRUE(form->AudioFormats1->Item(2).Checked());
    EXPECT_FALSE(form->CaptureGraph.Active()) << "no pick of a format or line starts anything";
    // Nothing switched on the device yet: picking a line only records the choice.
    const std::wstring instance = tolvi::devices::InstanceName(1);
    EXPECT_EQ(tolvi::devices::ReadLineEnabled(instance, L"Microphone"), false);
}

TEST_F(AudioMenuTest, StartSwitchesOnTheChosenLineAndNoneTakesTheMicrophoneOut) {
    OpenWith(L"mic-all-lines-off");
    const std::wstring instance = tolvi::devices::InstanceName(1);  // the set's second device
    UserClick(form->Audio1->Item(1));
    UserClick(form->AudioInputLines1->Item(2));
    UserClick(*form->Start1);
    ASSERT_TRUE(form->Stop1->Enabled());
    EXPECT_EQ(tolvi::devices::ReadLineEnabled(instance, L"CD Player"), true);
    EXPECT_EQ(tolvi::devices::ReadLineEnabled(instance, L"Microphone"), false);
    EXPECT_EQ(tolvi::devices::ReadLineEnabled(instance, L"Line In"), false);

    auto hasMicrophone = [&] {
        Microsoft::WRL::ComPtr<IBaseFilter> filter;
        return SUCCEEDED(form->CaptureGraph.GraphBuilder()->FindFilterByName(L"AudioSourceFilter", &filter));
    };
    EXPECT_TRUE(hasMicrophone());

    UserClick(form->Audio1->Item(0));
    EXPECT_EQ(form->AudioFormats1->Count(), 0);
    EXPECT_EQ(form->AudioInputLines1->Count(), 0);
    EXPECT_TRUE(form->Audio1->Item(0).Checked());
    EXPECT_FALSE(form->Audio1->Item(1).Checked());
    EXPECT_FALSE(form->CaptureGraph.Active());
    EXPECT_TRUE(form->Start1->Enabled());
    EXPECT_FALSE(form->Stop1->Enabled());
    UserClick(*form->Start1);
    ASSERT_TRUE(form->CaptureGraph.Active());
    EXPECT_FALSE(hasMicrophone());
    Microsoft::WRL::ComPtr<IBaseFilter> camera;
    EXPECT_TRUE(SUCCEEDED(form->CaptureGraph.GraphBuilder()->FindFilterByName(L"VideoSourceFilter", &camera)));
}

}  // namespace
