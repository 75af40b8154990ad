// A recording as the program makes it: the capture graph builder's file output (built by
// hand where the builder answers SetOutputFileName with E_NOTIMPL, as Wine's does), the
// capture streams of a virtual camera and microphone rendered into the AVI multiplexer, ten
// seconds of running, then Stop. The file is read by the AVI checker (ffprobe/ffmpeg).
#include "com_helpers.h"
#include "message_pump.h"
#include "tolvi_devices/registration.h"
#include "unix_tool.h"

#include <gtest/gtest.h>

#include <dshow.h>

#include <cstdio>
#include <string>

using namespace tolvi::test;

namespace {

ComPtr<IBaseFilter> firstDevice(REFCLSID category) {
    const auto devices = DevicesIn(category);
    ComPtr<IBaseFilter> filter;
    if (!devices.empty()) Bind(devices[0], filter);
    return filter;
}

ComPtr<IPin> pinNamed(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

// What SetOutputFileName gives: the multiplexer (in the graph, writing to the file writer).
HRESULT setOutputFile(ICaptureGraphBuilder2* capture, IGraphBuilder* graph, const std::wstring& path,
                      ComPtr<IBaseFilter>& mux) {
    ComPtr<IFileSinkFilter> sink;
    HRESULT hr = capture->SetOutputFileName(&MEDIASUBTYPE_Avi, path.c_str(), &mux, &sink);
    if (hr != E_NOTIMPL) return hr;
    mux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
    auto writer = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
    if (!mux || !writer) return REGDB_E_CLASSNOTREG;
    auto file = Query<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter);
    if (FAILED(hr = file->SetFileName(path.c_str(), nullptr))) return hr;
    if (FAILED(hr = graph->AddFilter(mux.Get(), L"Mux"))) return hr;
    if (FAILED(hr = graph->AddFilter(writer.Get(), L"File Writer"))) return hr;
    return graph->ConnectDirect(pinNamed(mux.Get(), L"AVI Out").Get(), pinNamed(writer.Get(), L"in").Get(), nullptr);
}

template <class Format>
Format connectedFormat(IBaseFilter* mux, const wchar_t* input) {
    Format format{};
    AM_MEDIA_TYPE mt{};
    if (auto pin = pinNamed(mux, input); pin && SUCCEEDED(pin->ConnectionMediaType(&mt))) {
        if (mt.pbFormat && mt.cbFormat >= sizeof(Format)) format = *reinterpret_cast<Format*>(mt.pbFormat);
        CoTaskMemFree(mt.pbFormat);
        if (mt.pUnk) mt.pUnk->Release();
    }
    return format;
}

TEST(CaptureRecording, TenSecondsOfPictureAndSoundReadWhole) {
    ComScope com;
    ASSERT_EQ(tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule()), S_OK);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"tolvi-standins-capture.avi";
    DeleteFileW(path.c_str());

    VIDEOINFOHEADER video{};
    WAVEFORMATEX sound{};
    {
        auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        auto capture = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        ASSERT_TRUE(graph && capture);
        ASSERT_EQ(capture->SetFiltergraph(graph.Get()), S_OK);
        auto camera = firstDevice(CLSID_VideoInputDeviceCategory);
        auto microphone = firstDevice(CLSID_AudioInputDeviceCategory);
        ASSERT_TRUE(camera && microphone);
        ASSERT_EQ(graph->AddFilter(camera.Get(), L"Camera"), S_OK);
        ASSERT_EQ(graph->AddFilter(microphone.Get(), L"Microphone"), S_OK);

        ComPtr<IBaseFilter> mux;
        HRESULT hr = setOutputFile(capture.Get(), graph.Get(), path, mux);
        ASSERT_EQ(hr, S_OK) << HrText(hr);
        hr = capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get());
        ASSERT_TRUE(SUCCEEDED(hr)) << HrText(hr);
        hr = capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, mux.Get());
        ASSERT_TRUE(SUCCEEDED(hr)) << HrText(hr);
        video = connectedFormat<VIDEOINFOHEADER>(mux.Get(), L"Input 01");
        sound = connectedFormat<WAVEFORMATEX>(mux.Get(), L"Input 02");
        ASSERT_GT(video.bmiHeader.biWidth, 0);
        ASSERT_GT(sound.nSamplesPerSec, 0u);

        auto control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        PumpFor(5000);
        // Half-way, the multiplexer tells how much it has written (it holds back at most
        // its interleaving second).
        auto seeking = Query<IMediaSeeking>(mux.Get(), IID_IMediaSeeking);
        ASSERT_TRUE(seeking);
        LONGLONG written = 0;
        EXPECT_EQ(seeking->GetCurrentPosition(&written), S_OK);
        EXPECT_GT(written, 25'000'000);
        EXPECT_LT(written, 60'000'000);
        PumpFor(5000);
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
    }

    if (!RunningUnderWine()) GTEST_SKIP() << "the AVI checker runs ffprobe, a Linux program, through Wine";
    const double fps = 10'000'000.0 / double(video.AvgTimePerFrame);
    const auto result = CheckAvi(
        path, {"--video",
               std::to_string(video.bmiHeader.biWidth) + "x" + std::to_string(std::abs(video.bmiHeader.biHeight)),
               "--fps",
               std::to_string(int(fps + 0.5)),
               "--frame-numbers",
               "--duration",
               "10",
               "--duration-tolerance",
               "1.0",
               "--audio-rate",
               std::to_string(sound.nSamplesPerSec),
               "--audio-channels",
               std::to_string(sound.nChannels),
               "--audio-bits",
               std::to_string(sound.wBitsPerSample),
               "--audio-duration",
               "10",
               "--sync",
               "--tone",
               "1000"});
    ASSERT_TRUE(result.ran) << "the checker did not run";
    EXPECT_EQ(result.exit_code, 0) << result.output;
    std::printf("%s", result.output.c_str());
    if (result.exit_code == 0) DeleteFileW(path.c_str());
}

}  // namespace
