// The Media Foundation encoders driven through the test encoders of tolvi-encoders.dll (Wine
// has no H.264 encoder of its own): Media Foundation's enumeration finds them once registered
// and not after, NV12 pictures and PCM sound come out as a file ffprobe reads with every
// picture (the ones an encoder holds back and drain gives too) and ffmpeg decodes to the
// pictures given; the test encoders keep to the transform contract; and the file sink.
#include <gtest/gtest.h>

#include <windows.h>
#include <mferror.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/error.h"
#include "media/mf/aac_encoder.h"
#include "media/mf/encoder_catalog.h"
#include "media/mf/h264_encoder.h"
#include "media/mf/mft_driver.h"
#include "media/mp4/file_sink.h"
#include "mp4_clip.h"
#include "mp4_decode.h"
#include "test_encoders.h"

using Microsoft::WRL::ComPtr;
using namespace mp4_test;
namespace mf = tolvi::mf;

namespace {

// {3B8E51C2-7D04-4A9F-B6E3-19C2F0A8D574}, {C41F7A09-5E2B-4D86-9A13-E7B0C6D25F48}: the test encoders.
const CLSID kH264Double = {0x3b8e51c2, 0x7d04, 0x4a9f, {0xb6, 0xe3, 0x19, 0xc2, 0xf0, 0xa8, 0xd5, 0x74}};
const CLSID kAacDouble = {0xc41f7a09, 0x5e2b, 0x4d86, {0x9a, 0x13, 0xe7, 0xb0, 0xc6, 0xd2, 0x5f, 0x48}};
// {8D2A64F1-0B7C-4E35-A9D8-52F13C6E07B9}: the asynchronous H.264 one, a COM class only.
const CLSID kAsyncH264Double = {0x8d2a64f1, 0x0b7c, 0x4e35, {0xa9, 0xd8, 0x52, 0xf1, 0x3c, 0x6e, 0x07, 0xb9}};

HRESULT RegisterDoubles(bool doRegister) { return tolvi::test::RegisterTestEncoders(doRegister); }

class MfEncoders : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RegisterDoubles(true), S_OK); }
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        mf_ = mf::LoadMediaFoundation();
        ASSERT_NE(mf_, nullptr) << "Wine has Media Foundation";
    }
    void TearDown() override { CoUninitialize(); }
    const mf::MediaFoundation* mf_ = nullptr;
};

// The classes of the encoders the enumeration lists (MFT_TRANSFORM_CLSID_Attribute).
std::vector<CLSID> EncoderClasses(const mf::MediaFoundation& mf, const GUID& category, const GUID& major,
                                  const GUID& input, const GUID& output) {
    std::vector<CLSID> classes;
    for (const auto& activate : mf::FindEncoders(mf, category, major, input, output)) {
        CLSID clsid{};
        EXPECT_EQ(activate->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
        classes.push_back(clsid);
    }
    return classes;
}

TEST_F(MfEncoders, EnumerationFindsTheRegisteredEncodersAndNotTheUnregistered) {
    const auto h264 = [&] {
        return EncoderClasses(*mf_, MFT_CATEGORY_VIDEO_ENCODER, MFMediaType_Video, MFVideoFormat_NV12,
                              MFVideoFormat_H264);
    };
    const auto aac = [&] {
        return EncoderClasses(*mf_, MFT_CATEGORY_AUDIO_ENCODER, MFMediaType_Audio, MFAudioFormat_PCM,
                              MFAudioFormat_AAC);
    };
    EXPECT_EQ(h264(), std::vector<CLSID>{kH264Double}) << "Wine has none of its own";
    const auto audio = aac();
    EXPECT_NE(std::find(audio.begin(), audio.end(), kAacDouble), audio.end());
    EXPECT_TRUE(mf::CanCreateH264Encoder(640, 480));

    ASSERT_EQ(RegisterDoubles(false), S_OK);
    EXPECT_TRUE(h264().empty());
    EXPECT_FALSE(mf::CanCreateH264Encoder(640, 480)) << "without the test encoder there is none to offer";
    EXPECT_THROW(mf::H264Encoder(mf::H264Settings{}), tolvi::media::Error);
    EXPECT_EQ(RegisterDoubles(false), S_OK) << "unregistering twice is no failure";
    ASSERT_EQ(RegisterDoubles(true), S_OK);
    EXPECT_TRUE(mf::CanCreateH264Encoder(640, 480));
}

// Encodes `frames` numbered pictures and their sound into a file through the file sink.
struct Recorded {
    int VideoFrames = 0;
    int AudioFrames = 0;
    std::wstring Path;
};

Recorded RecordThroughEncoders(const std::string& name, int frames, const Clip& clip) {
    mf::H264Settings settings;
    settings.Width = clip.Width;
    settings.Height = clip.Height;
    settings.Profile = mf::H264Profile::Baseline;
    mf::H264Encoder video(settings);
    mf::AacEncoder audio(clip.SampleRate, clip.Channels);
    EXPECT_EQ(video.EncoderName(), L"{3B8E51C2-7D04-4A9F-B6E3-19C2F0A8D574}") << "Wine's list gives no names";
    EXPECT_FALSE(audio.AudioSpecificConfig().empty());

    std::vector<mf::H264Frame> pictures;
    std::vector<mf::AacFrame> sound;
    const std::vector<std::int16_t> pcm(std::size_t(clip.SampleRate / 30 * clip.Channels), 0);
    for (int n = 0; n < frames; ++n) {
        for (auto& frame :
             video.Encode(NumberedNv12(clip.Width, clip.Height, n), n * Clip::kFrameTime, Clip::kFrameTime))
            pictures.push_back(std::move(frame));
        for (auto& frame : audio.Encode(pcm)) sound.push_back(std::move(frame));
    }
    for (auto& frame : video.Finish()) pictures.push_back(std::move(frame));
    for (auto& frame : audio.Finish()) sound.push_back(std::move(frame));
    EXPECT_TRUE(video.HasParameterSets());

    Recorded recorded{int(pictures.size()), int(sound.size()), OutputPath(name)};
    tolvi::mp4::Mp4Config config;
    config.Video = tolvi::mp4::VideoTrackConfig{clip.Width, clip.Height, video.SequenceParameterSet(),
                                                video.PictureParameterSet(), Clip::kFrameTime};
    config.Audio = tolvi::mp4::AudioTrackConfig{clip.SampleRate, clip.Channels, audio.AudioSpecificConfig(),
                                                tolvi::codec::AacSilenceEncoder::kFrameSamples};
    tolvi::mp4::FileSink sink(recorded.Path, tolvi::mp4::FileCreation::Truncate);
    tolvi::mp4::FragmentedMp4Writer writer(sink, config);
    for (const auto& frame : pictures) writer.AddVideoFrame(frame.Time, frame.Sample, frame.KeyFrame);
    for (const auto& frame : sound) writer.AddAudioFrame(frame.Time, frame.Data);
    writer.Finish();
    return recorded;
}

// One picture is the case where the stream change and the drain meet at the first output.
TEST_F(MfEncoders, EveryPictureGivenIsInTheFileThatFfmpegDecodes) {
    const Clip clip;
    for (const int frames : {1, 2, 45}) {
        SCOPED_TRACE(std::to_string(frames) + " pictures");
        const Recorded recorded = RecordThroughEncoders("encoded-" + std::to_string(frames) + ".mp4", frames, clip);
        EXPECT_EQ(recorded.VideoFrames, frames);
        const int soundFrames = int((std::int64_t(frames) * clip.SampleRate / 30 + 1023) / 1024);
        EXPECT_EQ(recorded.AudioFrames, soundFrames) << "silence of the length given";

        const auto probe = Probe(recorded.Path, "stream=codec_name,profile,width,height,nb_read_frames");
        ASSERT_TRUE(probe.ran);
        ASSERT_EQ(probe.exit_code, 0) << probe.output;
        EXPECT_NE(probe.output.find("codec_name=h264|profile=Constrained Baseline|width=160|height=120|"
                                    "nb_read_frames=" +
                                    std::to_string(frames)),
                  std::string::npos)
            << probe.output;
        EXPECT_NE(probe.output.find("codec_name=aac|profile=LC|nb_read_frames=" + std::to_string(soundFrames)),
                  std::string::npos)
            << probe.output;

        const Decoded decoded = Decode(recorded.Path, true, false);
        std::vector<std::uint8_t> expected;
        for (int n = 0; n < frames; ++n) {
            const auto picture = NumberedNv12(clip.Width, clip.Height, n);
            expected.insert(expected.end(), picture.begin(), picture.end());
        }
        EXPECT_TRUE(decoded.Video == expected) << "the pictures given, in their order";
    }
}

// The test encoders' contract, step by step, as Windows' encoders document theirs.
ComPtr<IMFMediaType> Type(const mf::MediaFoundation& mf, const GUID& major, const GUID& subtype) {
    ComPtr<IMFMediaType> type;
    mf.CreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, major);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    return type;
}

ComPtr<IMFSample> Nv12Sample(const mf::MediaFoundation& mf, int width, int height, LONGLONG time) {
    const auto picture = NumberedNv12(width, height, int(time));
    ComPtr<IMFMediaBuffer> buffer;
    mf.CreateMemoryBuffer(DWORD(picture.size()), &buffer);
    BYTE* bytes = nullptr;
    buffer->Lock(&bytes, nullptr, nullptr);
    std::copy(picture.begin(), picture.end(), bytes);
    buffer->Unlock();
    buffer->SetCurrentLength(DWORD(picture.size()));
    ComPtr<IMFSample> sample;
    mf.CreateSample(&sample);
    sample->AddBuffer(buffer.Get());
    sample->SetSampleTime(time);
    return sample;
}

HRESULT PullOutput(const mf::MediaFoundation& mf, IMFTransform* transform, DWORD& bufferStatus) {
    MFT_OUTPUT_STREAM_INFO info{};
    transform->GetOutputStreamInfo(0, &info);
    ComPtr<IMFSample> sample;
    if (!(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES)) {
        ComPtr<IMFMediaBuffer> buffer;
        mf.CreateMemoryBuffer(info.cbSize, &buffer);
        mf.CreateSample(&sample);
        sample->AddBuffer(buffer.Get());
    }
    MFT_OUTPUT_DATA_BUFFER output{};
    output.pSample = sample.Get();
    DWORD status = 0;
    const HRESULT hr = transform->ProcessOutput(0, 1, &output, &status);
    if (info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES && output.pSample) output.pSample->Release();
    bufferStatus = output.dwStatus;
    return hr;
}

TEST_F(MfEncoders, TestH264EncoderKeepsToTheContract) {
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CoCreateInstance(kH264Double, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)), S_OK);
    auto input = Type(*mf_, MFMediaType_Video, MFVideoFormat_NV12);
    MFSetAttributeSize(input.Get(), MF_MT_FRAME_SIZE, 64, 48);
    EXPECT_EQ(transform->SetInputType(0, input.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET) << "the output type first";
    auto output = Type(*mf_, MFMediaType_Video, MFVideoFormat_H264);
    MFSetAttributeSize(output.Get(), MF_MT_FRAME_SIZE, 64, 48);
    EXPECT_EQ(transform->SetOutputType(0, output.Get(), 0), MF_E_INVALIDMEDIATYPE) << "no frame rate";
    MFSetAttributeRatio(output.Get(), MF_MT_FRAME_RATE, 30, 1);
    ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    ASSERT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK);

    DWORD bufferStatus = 0;
    ASSERT_EQ(transform->ProcessInput(0, Nv12Sample(*mf_, 64, 48, 0).Get(), 0), S_OK);
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_NEED_MORE_INPUT) << "one held back";
    ASSERT_EQ(transform->ProcessInput(0, Nv12Sample(*mf_, 64, 48, 1).Get(), 0), S_OK);
    EXPECT_EQ(transform->ProcessInput(0, Nv12Sample(*mf_, 64, 48, 2).Get(), 0), MF_E_NOTACCEPTING) << "output waits";
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_STREAM_CHANGE);
    EXPECT_EQ(bufferStatus, DWORD(MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE));
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_TYPE_NOT_SET);
    ComPtr<IMFMediaType> changed;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &changed), S_OK);
    UINT32 headerSize = 0;
    EXPECT_EQ(changed->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &headerSize), S_OK);
    EXPECT_GT(headerSize, 8u);
    ASSERT_EQ(transform->SetOutputType(0, changed.Get(), 0), S_OK);
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), S_OK);
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_NEED_MORE_INPUT);
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    EXPECT_EQ(transform->ProcessInput(0, Nv12Sample(*mf_, 64, 48, 2).Get(), 0), MF_E_NOTACCEPTING) << "while draining";
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), S_OK) << "the one held back";
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_NEED_MORE_INPUT);
    EXPECT_EQ(transform->ProcessInput(0, Nv12Sample(*mf_, 64, 48, 2).Get(), 0), S_OK) << "the drain is over";
}

TEST_F(MfEncoders, TestAacEncoderKeepsToTheContract) {
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CoCreateInstance(kAacDouble, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)), S_OK);
    auto output = Type(*mf_, MFMediaType_Audio, MFAudioFormat_AAC);
    output->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, 48000);
    output->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
    EXPECT_EQ(transform->SetOutputType(0, output.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET) << "the input type first";
    auto input = Type(*mf_, MFMediaType_Audio, MFAudioFormat_PCM);
    input->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
    input->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, 2);
    for (const UINT32 rate : {32000u, 48000u}) {
        input->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
        EXPECT_EQ(transform->SetInputType(0, input.Get(), 0), rate == 48000 ? S_OK : MF_E_INVALIDMEDIATYPE) << rate;
    }
    ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    ComPtr<IMFMediaType> current;
    ASSERT_EQ(transform->GetOutputCurrentType(0, &current), S_OK);
    UINT32 userData = 0;
    EXPECT_EQ(current->GetBlobSize(MF_MT_USER_DATA, &userData), S_OK);
    EXPECT_EQ(userData, 12u + 2u) << "HEAACWAVEINFO's tail and a two-byte AudioSpecificConfig";
    MFT_OUTPUT_STREAM_INFO info{};
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    EXPECT_TRUE(info.dwFlags & MFT_OUTPUT_STREAM_PROVIDES_SAMPLES);
    DWORD bufferStatus = 0;
    EXPECT_EQ(PullOutput(*mf_, transform.Get(), bufferStatus), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

// The driver on an asynchronous transform: unlocked, fed when its events ask, every picture out
// after the stream change and the drain, in order.
TEST_F(MfEncoders, DriverTakesAnAsynchronousEncoderByItsEvents) {
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CoCreateInstance(kAsyncH264Double, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&transform)), S_OK);
    auto output = Type(*mf_, MFMediaType_Video, MFVideoFormat_H264);
    MFSetAttributeSize(output.Get(), MF_MT_FRAME_SIZE, 64, 48);
    MFSetAttributeRatio(output.Get(), MF_MT_FRAME_RATE, 30, 1);
    EXPECT_EQ(transform->SetOutputType(0, output.Get(), 0), MF_E_TRANSFORM_ASYNC_LOCKED);

    mf::MftDriver driver(*mf_, transform);
    ASSERT_TRUE(driver.Asynchronous());
    ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    auto input = Type(*mf_, MFMediaType_Video, MFVideoFormat_NV12);
    MFSetAttributeSize(input.Get(), MF_MT_FRAME_SIZE, 64, 48);
    ASSERT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK);
    driver.Start();
    std::vector<mf::EncodedSample> out;
    for (int n = 0; n < 5; ++n)
        for (auto& sample : driver.Encode(Nv12Sample(*mf_, 64, 48, n).Get())) out.push_back(std::move(sample));
    for (auto& sample : driver.Drain()) out.push_back(std::move(sample));
    EXPECT_EQ(driver.StreamChanges(), 1);
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t n = 0; n < out.size(); ++n) {
        EXPECT_EQ(out[n].Time, LONGLONG(n));
        EXPECT_TRUE(out[n].CleanPoint);
    }
    for (auto& sample : driver.Encode(Nv12Sample(*mf_, 64, 48, 5).Get())) out.push_back(std::move(sample));
    EXPECT_EQ(out.size(), 5u) << "input again after the drain, held back as before";
}

TEST(FileSink, CreatesNewOnlyWhereNoneIsAndTruncatesWhenAsked) {
    const std::wstring path = OutputPath("sink.bin");
    DeleteFileW(path.c_str());
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
    {
        tolvi::mp4::FileSink sink(path, tolvi::mp4::FileCreation::CreateNew);
        sink.Append(bytes);
        sink.Append(bytes);
        EXPECT_TRUE(sink.CutBack(7));
        sink.Flush();
    }
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 1, 2}));
    try {
        tolvi::mp4::FileSink again(path, tolvi::mp4::FileCreation::CreateNew);
        ADD_FAILURE() << "an existing file was opened as new";
    } catch (const tolvi::mp4::WriteError& error) {
        EXPECT_EQ(error.code().value(), ERROR_FILE_EXISTS);
    }
    EXPECT_EQ(ReadFile(path).size(), 7u) << "left as it was";
    { tolvi::mp4::FileSink truncated(path, tolvi::mp4::FileCreation::Truncate); }
    EXPECT_TRUE(ReadFile(path).empty());
}

}  // namespace
