// The picture file written through the imaging component (WIC) and read back by it: every
// pixel kept in each format, and a file that cannot be written reported with its path.
#include <gtest/gtest.h>

#include <wincodec.h>

#include <optional>
#include <string>
#include <vector>

#include "com_helpers.h"
#include "error_text.h"
#include "frame_reader.h"
#include "media/error.h"
#include "media/picture/png_file.h"
#include "picture_frames.h"

using namespace media_test;
using namespace tolvi::media;
using namespace tolvi::test;

namespace {

std::wstring TempPicturePath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"tolvi-picture-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

struct ReadBack {
    UINT Width = 0, Height = 0;
    GUID Container{};
    std::vector<std::uint8_t> Bgr;
};

// The picture file decoded by WIC (whatever encoder wrote it), as 24-bit BGR rows.
std::optional<ReadBack> ReadPicture(const std::wstring& path) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return std::nullopt;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder)))
        return std::nullopt;
    ReadBack result;
    decoder->GetContainerFormat(&result.Container);
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&result.Width, &result.Height)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    result.Bgr.resize(static_cast<size_t>(result.Width) * result.Height * 3);
    if (FAILED(
            converter->CopyPixels(nullptr, result.Width * 3, static_cast<UINT>(result.Bgr.size()), result.Bgr.data())))
        return std::nullopt;
    return result;
}

TEST(PictureFile, APngWrittenReadsBackAsTheSamePicture) {
    ComScope com;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.Name);
        const TestFrame frame = DrawFrame(c, kFrame);
        const std::wstring path = TempPicturePath(L"written.png");
        ASSERT_EQ(ErrorTextOf<tolvi::media::Error>([&] {
                      WritePictureFile(path, {frame.Layout, frame.Pixels});
                  }),
                  "(no error)");
        const std::optional<ReadBack> back = ReadPicture(path);
        DeleteFileW(path.c_str());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Container, GUID_ContainerFormatPng);
        EXPECT_EQ(back->Width, static_cast<UINT>(c.Width));
        EXPECT_EQ(back->Height, static_cast<UINT>(c.Height));
        EXPECT_TRUE(back->Bgr == TopDownBgr24({frame.Layout, frame.Pixels})) << "PNG keeps every pixel";
        EXPECT_EQ(FrameNumberOfBgrRows(back->Bgr, c.Width, c.Height), kFrame);
    }
}

TEST(PictureFile, AFolderThatCannotBeWrittenIsReportedWithThePathAndLeavesNoFile) {
    ComScope com;
    const TestFrame frame = DrawFrame(kFormats[0], kFrame);
    const std::wstring path = TempPicturePath(L"no-such-folder\\picture.png");
    const std::string error = ErrorTextOf<tolvi::media::Error>([&] {
        WritePictureFile(path, {frame.Layout, frame.Pixels});
    });
    EXPECT_EQ(error.rfind("Cannot save the picture to " + Narrow(path) + ": ", 0), 0u) << error;
    EXPECT_GT(error.size(), ("Cannot save the picture to " + Narrow(path) + ": ").size()) << "a reason follows";
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
