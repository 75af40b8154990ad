// What a camera lists, taken with limits: formats whose frames no buffer can hold are greyed
// with their size, and a pin listing more formats than the menu takes is cut, the menu saying
// so.
#include <gtest/gtest.h>

#include <string>

#include "com_helpers.h"
#include "device_set.h"
#include "error_recorder.h"
#include "forms/application.h"
#include "forms/guard.h"
#include "main_form.h"
#include "main_form_fixture.h"

using namespace app;

using namespace tolvi::test;

namespace {

::testing::Environment* const kRestore = ::testing::AddGlobalTestEnvironment(new RestoreDefaultSet);

class FormatLimits : public FormOverDeviceSet {
protected:
    static bool EndsWith(const std::wstring& text, const std::wstring& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

TEST_F(FormatLimits, FormatsWhoseFramesCannotBeHeldAreGreyedWithTheirSizeAndNeverChosen) {
    Open(L"camera-huge-formats");
    EXPECT_TRUE(recorder.TakeErrors().empty());
    ASSERT_EQ(form->VideoFormats1->Count(), 4);
    const forms::MenuItem& first = form->VideoFormats1->Item(0);
    EXPECT_TRUE(first.Enabled());
    EXPECT_TRUE(first.Checked());
    forms::MenuItem& huge = form->VideoFormats1->Item(1);
    EXPECT_FALSE(huge.Enabled());
    EXPECT_EQ(huge.Caption(),
              L"Major Type: Video - Sub Type: RGB32 Format: VideoInfo RGB 65536X65536, 32 bits "
              L"(a frame of 16.0 GB is too large)");
    const forms::MenuItem& endless = form->VideoFormats1->Item(2);
    EXPECT_FALSE(endless.Enabled());
    EXPECT_TRUE(EndsWith(endless.Caption(), L"(a frame of 3840.0 GB is too large)")) << Utf8(endless.Caption());
    EXPECT_TRUE(form->VideoFormats1->Item(3).Enabled());

    Pick(huge);
    EXPECT_EQ(form->VideoFormats1->Tag(), 0) << "a greyed format is not picked";
    EXPECT_FALSE(huge.Checked());
    EXPECT_TRUE(form->Stop1->Enabled()) << "the preview runs in the first format";
    Pick(*form->Stop1);
    Pick(*form->Start1);
    EXPECT_TRUE(form->Stop1->Enabled());
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

TEST_F(FormatLimits, APinListingMoreFormatsThanTheMenuTakesIsCutAndTheMenuSaysSo) {
    Open(L"camera-many-formats");
    EXPECT_TRUE(recorder.TakeErrors().empty());
    EXPECT_EQ(form->VideoMediaTypes->Count(), 1024);
    ASSERT_EQ(form->VideoFormats1->Count(), 1025);
    EXPECT_TRUE(form->VideoFormats1->Item(0).Checked());
    EXPECT_TRUE(form->VideoFormats1->Item(1023).Enabled());
    const forms::MenuItem& note = form->VideoFormats1->Item(1024);
    EXPECT_EQ(note.Caption(), L"more formats not listed");
    EXPECT_FALSE(note.Enabled());
    EXPECT_TRUE(form->Stop1->Enabled()) << "the preview runs";

    Pick(form->VideoFormats1->Item(1023));
    Pick(*form->Stop1);
    Pick(*form->Start1);
    EXPECT_TRUE(form->Stop1->Enabled()) << "the last format listed is set by Start";
    EXPECT_TRUE(recorder.TakeErrors().empty());
}

}  // namespace
