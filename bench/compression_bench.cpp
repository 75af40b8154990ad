// What MJPEG saves and what it costs, on the sensor set's camera (a picture with a real
// sensor's detail and noise): the same recording made raw and through the program's MJPEG
// compressor into the AVI multiplexer and file writer, at 640 x 480 and 1280 x 720, 30 frames a
// second. Prints per case the MB a minute of the file, the frames written (those the compressor
// delivered) of the frames the camera produced (its delivery record, read once the graph has
// stopped), and the process's CPU time; and the floor beside the MJPEG recording's CPU:
// the raw recording's CPU plus the imaging component encoding the same number of frames alone.
//
// Usage (under Wine, after a 64-bit build): bench/run_compression.sh [seconds]
#include <windows.h>
#include <dshow.h>
#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "capture/stream_ending.h"
#include "com_helpers.h"
#include "filterkit/media_type.h"
#include "media/filters/mjpeg_compressor.h"
#include "media/jpeg/jpeg_codec.h"
#include "message_pump.h"
#include "process_cpu.h"
#include "tolvi_devices/delivery_record.h"
#include "tolvi_devices/registration.h"
#include "tolvi_devices/test_picture.h"

using namespace tolvi::test;

namespace {

ComPtr<IPin> PinNamed(IBaseFilter* filter, const wchar_t* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, &pin);
    return pin;
}

struct Figures {
    double megabytes_a_minute = 0;
    std::uint64_t written = 0;          // frames in the file
    std::uint64_t produced = 0;         // frames the camera delivered to the recording (its delivery record)
    std::uint64_t compressor_took = 0;  // frames the compressor delivered or dropped, a cross-check
    double cpu_seconds = 0;
    unsigned workers = 0;
};

// The sensor camera's format through the compressor (or straight) into a file, for seconds.
bool Record(int format, bool mjpeg, DWORD seconds, const std::wstring& path, Figures& out) {
    DeleteFileW(path.c_str());
    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
    auto capture = Create<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
    auto control = Query<IMediaControl>(graph.Get(), IID_IMediaControl);
    const auto cameras = DevicesIn(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> camera;
    if (!graph || !capture || cameras.empty() || FAILED(Bind(cameras[0], camera))) return false;
    capture->SetFiltergraph(graph.Get());
    auto mux = Create<IBaseFilter>(CLSID_AviDest, IID_IBaseFilter);
    auto writer = Create<IBaseFilter>(CLSID_FileWriter, IID_IBaseFilter);
    if (!mux || !writer) return false;
    Query<IFileSinkFilter>(writer.Get(), IID_IFileSinkFilter)->SetFileName(path.c_str(), nullptr);
    graph->AddFilter(camera.Get(), L"Camera");
    graph->AddFilter(mux.Get(), L"Mux");
    graph->AddFilter(writer.Get(), L"File Writer");
    graph->ConnectDirect(PinNamed(mux.Get(), L"AVI Out").Get(), PinNamed(writer.Get(), L"in").Get(), nullptr);
    auto config = Query<IAMStreamConfig>(FirstPin(camera.Get(), PINDIR_OUTPUT).Get(), IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    BYTE caps[sizeof(VIDEO_STREAM_CONFIG_CAPS)];
    if (!config || config->GetStreamCaps(format, &mt, caps) != S_OK) return false;
    config->SetFormat(mt);
    filterkit::DeleteMediaType(mt);
    filterkit::ComPtr<tolvi::media::MjpegCompressor> compressor;
    if (mjpeg) {
        compressor = tolvi::media::MakeMjpegCompressor();
        graph->AddFilter(compressor.Get(), L"MJPEG");
    }
    if (FAILED(
            capture->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), compressor.Get(), mux.Get())))
        return false;
    const double cpuBefore = ProcessCpuSeconds();
    control->Run();
    if (compressor) out.workers = compressor->Workers();
    PumpFor(seconds * 1000);
    // Ended as the program ends a recording: the camera's stream stops at one time and the
    // compressor's queue drains into the file before the graph stops.
    IBaseFilter* sources[] = {camera.Get()};
    const capture::RecordingEnding ending = capture::EndRecording(graph.Get(), capture.Get(), mux.Get(), sources);
    if (!ending.Clean()) std::printf("ending: %ls\n", capture::DescribeEnding(ending).c_str());
    out.cpu_seconds = ProcessCpuSeconds() - cpuBefore;
    // The sensor set's camera is its first row.
    const auto delivered = tolvi::devices::ReadDelivered(tolvi::devices::InstanceName(0), L"Capture");
    out.produced = delivered ? delivered->units : 0;
    out.written = compressor ? compressor->DeliveredFrames() : out.produced;  // raw: every frame goes to the file
    if (compressor) out.compressor_took = compressor->DeliveredFrames() + compressor->DroppedFrames();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    const double bytes = static_cast<double>(static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    out.megabytes_a_minute = bytes / 1e6 / seconds * 60;
    return true;
}

// The floor's second part: the imaging component encoding frames of the same picture alone.
double EncodeAloneCpuSeconds(LONG width, LONG height, std::uint64_t frames) {
    const LONG stride = ((width * 24 + 31) / 32) * 4;
    std::vector<BYTE> bottomUp(static_cast<size_t>(stride) * height), topDown(static_cast<size_t>(width) * 3 * height);
    tolvi::media::JpegEncoder encoder;
    const double before = ProcessCpuSeconds();
    for (std::uint64_t n = 0; n < frames; ++n) {
        const tolvi::devices::PictureLayout layout{width, height, MEDIASUBTYPE_RGB24, stride};
        tolvi::devices::DrawTestPicture(layout, static_cast<std::uint32_t>(n), bottomUp.data());
        tolvi::devices::AddSensorDetail(layout, static_cast<std::uint32_t>(n), bottomUp.data());
        for (LONG y = 0; y < height; ++y)
            memcpy(topDown.data() + static_cast<size_t>(y) * width * 3,
                   bottomUp.data() + static_cast<size_t>(height - 1 - y) * stride, static_cast<size_t>(width) * 3);
        encoder.Encode(topDown.data(), width, height, width * 3);
    }
    return ProcessCpuSeconds() - before;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ComScope com(COINIT_MULTITHREADED);
    const DWORD seconds = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 20;
    const std::wstring folder = argc > 1 ? argv[1] : L".";
    if (tolvi::devices::RegisterFixtureSet(L"sensor", tolvi::devices::DllPathBesideModule()) != S_OK) {
        std::printf("cannot register the sensor set\n");
        return 1;
    }
    struct Case {
        const char* name;
        int format;
        LONG width, height;
    };
    std::printf("%u s a recording, sensor camera, 30 frames a second, %u cores\n", static_cast<unsigned>(seconds),
                std::thread::hardware_concurrency());
    std::printf(
        "| size | raw MB/min | MJPEG MB/min | smaller | MJPEG frames written/produced (compressor took) | workers | "
        "CPU raw s | CPU MJPEG s | floor s (raw + encoding alone) | MJPEG / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case c : {Case{"640x480", 0, 640, 480}, Case{"1280x720", 4, 1280, 720}}) {
        Figures raw, mjpeg;
        const std::wstring base = folder + L"\\compression-" + std::wstring(c.name, c.name + strlen(c.name));
        if (!Record(c.format, false, seconds, base + L"-raw.avi", raw) ||
            !Record(c.format, true, seconds, base + L"-mjpeg.avi", mjpeg)) {
            std::printf("| %s | the recording could not be built |\n", c.name);
            continue;
        }
        const double floor = raw.cpu_seconds + EncodeAloneCpuSeconds(c.width, c.height, mjpeg.written);
        std::printf("| %s | %.1f | %.1f | %.1f x | %llu / %llu (%llu) | %u | %.2f | %.2f | %.2f | %.2f x |\n", c.name,
                    raw.megabytes_a_minute, mjpeg.megabytes_a_minute, raw.megabytes_a_minute / mjpeg.megabytes_a_minute,
                    static_cast<unsigned long long>(mjpeg.written), static_cast<unsigned long long>(mjpeg.produced),
                    static_cast<unsigned long long>(mjpeg.compressor_took), mjpeg.workers, raw.cpu_seconds,
                    mjpeg.cpu_seconds, floor, mjpeg.cpu_seconds / floor);
        std::fflush(stdout);
        DeleteFileW((base + L"-raw.avi").c_str());
    }
    tolvi::devices::RegisterFixtureSet(L"default", tolvi::devices::DllPathBesideModule());
    return 0;
}
