// The orientation filter between a scripted camera and a sink: the type it gives for each
// orientation, the frames it hands on, where their buffers come from, and which changes it
// takes while connected.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>

#include <string>
#include <vector>

#include "filter_chain.h"
#include "filterkit/formats.h"
#include "media/filters/orientation_filter.h"
#include "sample_sink.h"

using namespace tolvi::media;
using namespace tolvi::test;
using media_test::FilterChain;

namespace {

constexpr REFERENCE_TIME kFrameTime = 333'333;

std::vector<ScriptedSample> Frames(size_t bytes, int count) {
    std::vector<ScriptedSample> frames;
    for (int n = 0; n < count; ++n) {
        std::vector<std::uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; ++i) data[i] = std::uint8_t(i * 7 + n);
        frames.push_back({n * kFrameTime, (n + 1) * kFrameTime, std::move(data)});
    }
    return frames;
}

struct OrientedGraph {
    filterkit::MediaType type;
    std::vector<ScriptedSample> frames;
    filterkit::ComPtr<ScriptedSource> source;
    filterkit::ComPtr<OrientationFilter> filter = MakeOrientationFilter();
    filterkit::ComPtr<SampleSink> sink = SampleSink::Make(MEDIATYPE_Video);
    FilterChain chain;

    explicit OrientedGraph(filterkit::MediaType videoType, int count = 3) : type(std::move(videoType)) {
        frames = Frames(LayoutOfType(type.Get())->FrameBytes(), count);
        source = MakeScriptedSource(type, frames);
    }
    HRESULT Connect() { return chain.Connect({source.Get(), filter.Get(), sink.Get()}); }
};

TEST(OrientationFilter, GivesTheTurnedTypeAndFramesAndPassesAnUnturnedStreamThroughUntouched) {
    const Orientation orientations[] = {{Turn::None, false},
                                        {Turn::Half, false},
                                        {Turn::None, true},
                                        {Turn::Quarter, false},
                                        {Turn::ThreeQuarters, true}};
    struct Format {
        const char* Name;
        GUID Subtype;
        LONG Width, Height;
        WORD Bits;
    };
    // 5 x 3 RGB24: rows of 15 bytes padded to 16; turned, of 9 padded to 12.
    const Format formats[] = {{"RGB24 bottom-up", MEDIASUBTYPE_RGB24, 5, 3, 24},
                              {"RGB24 top-down", MEDIASUBTYPE_RGB24, 5, -3, 24},
                              {"RGB32", MEDIASUBTYPE_RGB32, 6, 4, 32}};
    for (const Format& f : formats) {
        for (const Orientation o : orientations) {
            SCOPED_TRACE(std::string(f.Name) + ", " + std::to_string(int(o.Clockwise)) +
                         (o.UpsideDown ? " degrees flipped" : " degrees"));
            ComScope com;
            OrientedGraph g(filterkit::MakeVideoType(f.Subtype, f.Width, f.Height, f.Bits, kFrameTime));
            ASSERT_EQ(g.filter->SetOrientation(o), S_OK);
            ASSERT_EQ(g.Connect(), S_OK);
            const PictureLayout in = *LayoutOfType(g.type.Get());
            const PictureLayout out = OrientedLayout(in, o);

            const auto* header = &g.sink->Connected().FormatAs<VIDEOINFOHEADER>()->bmiHeader;
            EXPECT_EQ(header->biWidth, out.Width);
            EXPECT_EQ(header->biHeight, f.Height < 0 ? -out.Height : out.Height) << "the row order kept";
            EXPECT_EQ(header->biSizeImage, out.FrameBytes());
            EXPECT_EQ(g.filter->Output().PassesAllocatorThrough(), !o.SwapsSides())
                << "the camera's buffers, but for a quarter turn";

            g.chain.RunThrough(*g.source.Get());
            const auto samples = g.sink->Samples();
            ASSERT_EQ(samples.size(), g.frames.size());
            for (size_t n = 0; n < samples.size(); ++n) {
                EXPECT_EQ(samples[n].start, g.frames[n].start);
                EXPECT_EQ(samples[n].stop, g.frames[n].stop);
                EXPECT_EQ(samples[n].length, long(out.FrameBytes()));
            }
            std::vector<std::uint8_t> expected(out.FrameBytes());
            OrientCopy(g.frames.back().data.data(), in, expected.data(), o);
            const auto got = g.sink->LastVideoFrame();
            ASSERT_EQ(got.size(), expected.size());
            // The turned rows' padding is the buffer's, not the picture's: compared row by row.
            const size_t used = size_t(out.Width) * (f.Bits / 8);
            for (int row = 0; row < out.Height; ++row)
                EXPECT_TRUE(std::equal(got.begin() + row * out.Stride, got.begin() + row * out.Stride + used,
                                       expected.begin() + row * out.Stride))
                    << "row " << row;
            if (o.IsIdentity()) {
                EXPECT_TRUE(got == g.frames.back().data) << "untouched";
            }
        }
    }
}

TEST(OrientationFilter, AYuy2CameraIsTurnedByAHalfButRefusesAQuarterTurn) {
    ComScope com;
    {
        OrientedGraph g(filterkit::MakeVideoType(MEDIASUBTYPE_YUY2, 6, 4, 16, kFrameTime));
        ASSERT_EQ(g.filter->SetOrientation({Turn::Quarter, false}), S_OK);
        EXPECT_TRUE(FAILED(g.Connect())) << "refused at connection";
        EXPECT_FALSE(g.filter->Input().IsConnected());
    }
    OrientedGraph g(filterkit::MakeVideoType(MEDIASUBTYPE_YUY2, 6, 4, 16, kFrameTime));
    ASSERT_EQ(g.filter->SetOrientation({Turn::Half, false}), S_OK);
    ASSERT_EQ(g.Connect(), S_OK);
    g.chain.RunThrough(*g.source.Get());
    const PictureLayout layout = *LayoutOfType(g.type.Get());
    std::vector<std::uint8_t> expected(layout.FrameBytes());
    OrientCopy(g.frames.back().data.data(), layout, expected.data(), {Turn::Half, false});
    EXPECT_TRUE(g.sink->LastVideoFrame() == expected);
}

// While connected a change that keeps the frame's type applies from the next frame; one that
// would swap the sides (or swap them back) needs the pins connected anew.
TEST(OrientationFilter, WhileConnectedTakesOnlyChangesThatKeepTheType) {
    ComScope com;
    OrientedGraph upright(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 5, 3, 24, kFrameTime));
    ASSERT_EQ(upright.Connect(), S_OK);
    EXPECT_EQ(upright.filter->SetOrientation({Turn::Quarter, false}), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(upright.filter->SetOrientation({Turn::Half, true}), S_OK);
    EXPECT_TRUE(upright.filter->Output().PassesAllocatorThrough());
    upright.chain.RunThrough(*upright.source.Get());
    const PictureLayout layout = *LayoutOfType(upright.type.Get());
    std::vector<std::uint8_t> expected = upright.frames.back().data;  // the rows' padding as it was
    OrientCopy(upright.frames.back().data.data(), layout, expected.data(), {Turn::Half, true});
    EXPECT_TRUE(upright.sink->LastVideoFrame() == expected) << "the change made after the connection applies";

    OrientedGraph turned(filterkit::MakeVideoType(MEDIASUBTYPE_RGB24, 5, 3, 24, kFrameTime));
    ASSERT_EQ(turned.filter->SetOrientation({Turn::Quarter, false}), S_OK);
    ASSERT_EQ(turned.Connect(), S_OK);
    EXPECT_EQ(turned.filter->SetOrientation({Turn::None, false}), VFW_E_ALREADY_CONNECTED);
    EXPECT_EQ(turned.filter->SetOrientation({Turn::ThreeQuarters, true}), S_OK);
    EXPECT_EQ(turned.filter->CurrentOrientation(), (Orientation{Turn::ThreeQuarters, true}));
    EXPECT_EQ(turned.filter->SetOrientation({static_cast<Turn>(45), false}), E_INVALIDARG);
}

TEST(OrientationFilter, TheTurnedTypeCarriesTheSourceAndTargetRectanglesTurned) {
    filterkit::MediaType type = filterkit::MakeVideoType(MEDIASUBTYPE_RGB32, 8, 4, 32, kFrameTime);
    type.FormatAs<VIDEOINFOHEADER>()->rcSource = {1, 0, 8, 3};  // all but the left column and the bottom row
    const auto quarter = OrientedType(type.Get(), {Turn::Quarter, false});
    ASSERT_TRUE(quarter);
    const auto* vih = quarter->FormatAs<VIDEOINFOHEADER>();
    EXPECT_EQ(vih->bmiHeader.biWidth, 4);
    EXPECT_EQ(vih->bmiHeader.biHeight, 8);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 128u);
    // Turned clockwise the bottom row becomes the left column, the left column the top row.
    EXPECT_EQ(vih->rcSource.left, 1);
    EXPECT_EQ(vih->rcSource.top, 1);
    EXPECT_EQ(vih->rcSource.right, 4);
    EXPECT_EQ(vih->rcSource.bottom, 8);
    EXPECT_TRUE(IsRectEmpty(&vih->rcTarget)) << "an empty rectangle (the whole picture) stays empty";
    const auto half = OrientedType(type.Get(), {Turn::Half, true});
    ASSERT_TRUE(half);
    EXPECT_TRUE(half->SameAs(type.Get())) << "a type that keeps its sides is the input's";
}

}  // namespace
