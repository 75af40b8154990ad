// Fragmented MP4 files written by the program's own writer, with the encoders' pictures and
// sound, read back by ffprobe and ffmpeg: every picture to the byte and the sound whole, the
// same file cut at any byte playing its whole fragments, and a disk that fills or a write
// that fails raising an error with only whole fragments counted as written.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mp4_clip.h"
#include "mp4_decode.h"

using namespace mp4_test;
using tolvi::codec::AacSilenceEncoder;
using tolvi::codec::H264PcmEncoder;
using tolvi::mp4::FragmentedMp4Writer;
using tolvi::mp4::WriteError;

namespace {

constexpr std::size_t kAacFrame = AacSilenceEncoder::kFrameSamples;

// The pictures of the clip, numbered from `first`, one after the other.
std::vector<std::uint8_t> PicturesOf(const Clip& clip, int first, int count) {
    std::vector<std::uint8_t> pictures;
    for (int n = first; n < first + count; ++n) {
        const auto picture = NumberedNv12(clip.Width, clip.Height, n);
        pictures.insert(pictures.end(), picture.begin(), picture.end());
    }
    return pictures;
}

std::vector<std::uint8_t> RecordedClip(const Clip& clip) {
    H264PcmEncoder video(clip.Width, clip.Height);
    AacSilenceEncoder audio(clip.SampleRate, clip.Channels);
    MemorySink sink;
    FragmentedMp4Writer writer(sink, ConfigOf(clip, video, audio));
    RecordClip(clip, writer, video, audio);
    return sink.Bytes();
}

int SumVideo(const std::vector<Fragment>& fragments, std::size_t count) {
    int sum = 0;
    for (std::size_t i = 0; i < count && i < fragments.size(); ++i) sum += fragments[i].VideoSamples;
    return sum;
}
int SumAudio(const std::vector<Fragment>& fragments, std::size_t count) {
    int sum = 0;
    for (std::size_t i = 0; i < count && i < fragments.size(); ++i) sum += fragments[i].AudioSamples;
    return sum;
}

// What ffmpeg makes of a file whose first `wholeFragments` fragments are whole, and of which
// at most one more is partly there: the pictures of the whole ones at least and of the partial
// one at most, each the picture written at its place; as much sound, all of it silence.
void ExpectPlaysWholeFragments(const std::wstring& path, const Clip& clip, const std::vector<Fragment>& fragments,
                               std::size_t wholeFragments, bool partialFragment, bool readAsPlayed = false) {
    const Decoded decoded = Decode(path, true, true, readAsPlayed);
    ASSERT_TRUE(decoded.Run.ran);
    EXPECT_LT(decoded.Run.exit_code, 128) << "ffmpeg died of a signal\n" << decoded.Run.output;
    const std::size_t pictureBytes = std::size_t(clip.Width) * std::size_t(clip.Height) * 3 / 2;
    ASSERT_EQ(decoded.Video.size() % pictureBytes, 0u);
    const int pictures = int(decoded.Video.size() / pictureBytes);
    const std::size_t upTo = wholeFragments + (partialFragment ? 1 : 0);
    EXPECT_GE(pictures, SumVideo(fragments, wholeFragments)) << decoded.Run.output;
    EXPECT_LE(pictures, SumVideo(fragments, upTo));
    EXPECT_TRUE(decoded.Video == PicturesOf(clip, 0, pictures)) << "a picture decoded wrong or out of order";

    const std::size_t soundFrameBytes = kAacFrame * std::size_t(clip.Channels) * 2;
    EXPECT_GE(decoded.Sound.size(), std::size_t(SumAudio(fragments, wholeFragments)) * soundFrameBytes);
    EXPECT_LE(decoded.Sound.size(), std::size_t(SumAudio(fragments, upTo)) * soundFrameBytes);
    EXPECT_TRUE(std::all_of(decoded.Sound.begin(), decoded.Sound.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(FragmentedMp4, FfprobeReadsEveryPictureAndTheSoundInStep) {
    const Clip clip;
    const auto file = RecordedClip(clip);
    const std::wstring path = OutputPath("whole.mp4");
    WriteFile(path, file);

    const auto probe =
        Probe(path, "stream=codec_name,profile,width,height,nb_read_frames,duration,sample_rate,channels");
    ASSERT_TRUE(probe.ran);
    ASSERT_EQ(probe.exit_code, 0) << probe.output;
    const int soundFrames = int((std::int64_t(clip.Frames) * clip.SampleRate / 30 + kAacFrame - 1) / kAacFrame);
    EXPECT_NE(probe.output.find("codec_name=h264|profile=Constrained Baseline|width=160|height=120|duration=3.500000|"
                                "nb_read_frames=105"),
              std::string::npos)
        << probe.output;
    EXPECT_NE(
        probe.output.find("codec_name=aac|profile=LC|sample_rate=48000|channels=2|duration=3.520000|nb_read_frames=" +
                          std::to_string(soundFrames)),
        std::string::npos)
        << probe.output;

    const Layout layout = LayoutOf(file);
    ASSERT_GE(layout.Boxes.size(), 3u);
    EXPECT_EQ(layout.Boxes[0].Type, "ftyp");
    EXPECT_EQ(layout.Boxes[1].Type, "moov");
    EXPECT_EQ(layout.Boxes.back().Type, "mfra");
    EXPECT_EQ(Be32(file, layout.Boxes.back().End() - 4), layout.Boxes.back().Size) << "mfro gives the mfra's size";
    ASSERT_EQ(layout.Fragments.size(), 4u);  // about a second each
    int firstPicture = 0;
    for (std::size_t i = 0; i < layout.Fragments.size(); ++i) {
        SCOPED_TRACE("fragment " + std::to_string(i));
        const Fragment& fragment = layout.Fragments[i];
        EXPECT_EQ(firstPicture % clip.KeyEvery, 0) << "starts at a key frame";
        EXPECT_EQ(fragment.FirstVideoFlags, 0x02000000u);
        if (i + 1 < layout.Fragments.size()) {
            EXPECT_GE(fragment.VideoSamples, 30);
        }
        // Sound and picture start together, to within a sound frame.
        const double pictureStart = double(fragment.VideoTime) / 90000;
        const double soundStart = double(fragment.AudioTime) / clip.SampleRate;
        EXPECT_NEAR(soundStart, pictureStart, double(kAacFrame) / clip.SampleRate);
        EXPECT_NEAR(pictureStart, firstPicture / 30.0, 1e-4);
        firstPicture += fragment.VideoSamples;
    }
    ExpectPlaysWholeFragments(path, clip, layout.Fragments, layout.Fragments.size(), false);
}

// The random access index: a player that takes each fragment's time from the mfra gets
// every picture and sound frame at the time it was written, and a seek lands on the picture
// of that time.
TEST(FragmentedMp4, IndexGivesEachFragmentItsTime) {
    const Clip clip;
    const std::wstring path = OutputPath("indexed.mp4");
    WriteFile(path, RecordedClip(clip));
    const auto packets =
        tolvi::test::RunUnix({"ffprobe", "-v", "error", "-use_mfra_for", "dts", "-show_entries",
                              "packet=stream_index,dts", "-of", "csv=p=0", tolvi::test::UnixPathOf(path)});
    ASSERT_TRUE(packets.ran);
    ASSERT_EQ(packets.exit_code, 0) << packets.output;
    std::vector<long long> pictureTimes, soundTimes;
    for (std::size_t at = 0; at < packets.output.size();) {
        const std::size_t end = std::min(packets.output.find('\n', at), packets.output.size());
        const std::string line = packets.output.substr(at, end - at);
        at = end + 1;
        if (line.size() < 3) continue;
        (line[0] == '0' ? pictureTimes : soundTimes).push_back(std::atoll(line.c_str() + 2));
    }
    ASSERT_EQ(pictureTimes.size(), std::size_t(clip.Frames)) << packets.output;
    for (std::size_t n = 0; n < pictureTimes.size(); ++n) EXPECT_EQ(pictureTimes[n], 3000 * (long long)n) << n;
    ASSERT_FALSE(soundTimes.empty());
    for (std::size_t k = 0; k < soundTimes.size(); ++k) EXPECT_EQ(soundTimes[k], 1024 * (long long)k) << k;

    const std::wstring seekPath = path + L".seek";
    const auto seek = tolvi::test::RunUnix({"ffmpeg",
                                            "-v",
                                            "error",
                                            "-nostdin",
                                            "-y",
                                            "-use_mfra_for",
                                            "dts",
                                            "-ss",
                                            "2.0",
                                            "-i",
                                            tolvi::test::UnixPathOf(path),
                                            "-map",
                                            "0:v",
                                            "-frames:v",
                                            "1",
                                            "-f",
                                            "rawvideo",
                                            "-pix_fmt",
                                            "nv12",
                                            tolvi::test::UnixPathOf(seekPath)});
    ASSERT_TRUE(seek.ran);
    EXPECT_EQ(seek.exit_code, 0) << seek.output;
    EXPECT_TRUE(ReadFile(seekPath) == NumberedNv12(clip.Width, clip.Height, 60)) << "the picture at 2 s";
}

// The same file cut at a byte in each of its parts: what ffmpeg decodes is the pictures and
// sound of the whole fragments before the cut (and of the cut one at most), never a wrong
// picture; a cut in the header leaves nothing to play, and no crash. A file that ends inside
// a moof's sample table is one ffmpeg refuses when it reads every moof as it opens the file
// (its default); reading them as it plays, it decodes the fragments before.
TEST(FragmentedMp4, FileCutAtAnyBytePlaysItsWholeFragments) {
    const Clip clip;
    const auto file = RecordedClip(clip);
    const Layout layout = LayoutOf(file);
    ASSERT_EQ(layout.Fragments.size(), 4u);
    const auto& f = layout.Fragments;
    const Box& moov = *layout.Find("moov");
    const Box& mfra = *layout.Find("mfra");
    struct Cut {
        const char* Where;
        std::uint64_t At;
    };
    const Cut cuts[] = {
        {"inside ftyp", 10},
        {"inside moov", moov.Start + moov.Size / 2},
        {"at the end of moov", moov.End()},
        {"inside the first moof", f[0].Moof.Start + 40},
        {"inside the second mdat's first picture", f[1].Mdat.Start + 100},
        {"inside the second mdat", f[1].Mdat.Start + f[1].Mdat.Size / 3},
        {"one byte before the second fragment's end", f[1].Mdat.End() - 1},
        {"at the second fragment's end", f[1].Mdat.End()},
        {"inside the third moof", f[2].Moof.Start + f[2].Moof.Size / 2},
        {"inside the last mdat", f[3].Mdat.Start + f[3].Mdat.Size / 2},
        {"before mfra", mfra.Start},
        {"inside mfra", mfra.Start + mfra.Size / 2},
        {"whole", file.size()},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.Where);
        const std::wstring path = OutputPath("cut.mp4");
        WriteFile(path, std::span(file).first(cut.At));
        std::size_t whole = 0;
        while (whole < f.size() && f[whole].Mdat.End() <= cut.At) ++whole;
        const bool partial = whole < f.size() && f[whole].Moof.Start < cut.At;
        const bool insideMoof = partial && cut.At < f[whole].Moof.End();
        ExpectPlaysWholeFragments(path, clip, f, cut.At < moov.End() ? 0 : whole, cut.At >= moov.End() && partial,
                                  insideMoof);
    }
}

// A disk that fills at a byte of the header, of the third fragment or of the index, or a
// flush that fails at the end: the call that wrote raises the disk's error, what the writer
// says it wrote is the header and the fragments written whole before, the file is cut back to
// them, every later call raises again without writing, and the file plays those fragments.
TEST(FragmentedMp4, FullDiskRaisesAndClaimsOnlyWholeFragments) {
    const Clip clip;
    const auto reference = RecordedClip(clip);
    const Layout layout = LayoutOf(reference);
    ASSERT_EQ(layout.Fragments.size(), 4u);
    const Box& mfra = *layout.Find("mfra");
    struct Case {
        const char* Where;
        std::uint64_t Room;
        bool FailFlush;
        std::uint64_t ClaimedBytes;
        int ClaimedFragments;
    };
    const auto& f = layout.Fragments;
    const Case cases[] = {
        {"inside moov", layout.Find("moov")->Start + 100, false, 0, 0},
        {"inside the third mdat", f[2].Mdat.Start + 5000, false, f[1].Mdat.End(), 2},
        {"at the third fragment's first byte", f[2].Moof.Start, false, f[1].Mdat.End(), 2},
        {"inside mfra", mfra.Start + 10, false, mfra.Start, 4},
        {"at the flush", ~0ull, true, reference.size(), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Where);
        H264PcmEncoder video(clip.Width, clip.Height);
        AacSilenceEncoder audio(clip.SampleRate, clip.Channels);
        MemorySink sink(c.Room);
        if (c.FailFlush) sink.FailFlush();
        std::unique_ptr<FragmentedMp4Writer> writer;
        try {
            writer = std::make_unique<FragmentedMp4Writer>(sink, ConfigOf(clip, video, audio));
            RecordClip(clip, *writer, video, audio);
            ADD_FAILURE() << "no error raised";
        } catch (const WriteError& error) {
            EXPECT_EQ(error.code().value(), MemorySink::kDiskFull);
        }
        if (!writer) {
            EXPECT_EQ(c.ClaimedFragments, 0);
            EXPECT_EQ(sink.Bytes().size(), 0u);
            continue;
        }
        EXPECT_EQ(writer->BytesWritten(), c.ClaimedBytes);
        EXPECT_EQ(writer->FragmentsWritten(), c.ClaimedFragments);
        EXPECT_EQ(sink.Bytes().size(), c.ClaimedBytes);
        const int appends = sink.Appends();
        const std::vector<std::uint8_t> sample(100, 1);
        EXPECT_THROW(writer->AddVideoFrame(10'000'000'000, sample, true), WriteError);
        EXPECT_THROW(writer->AddAudioFrame(10'000'000'000, sample), WriteError);
        EXPECT_THROW(writer->Finish(), WriteError);
        EXPECT_EQ(sink.Appends(), appends) << "wrote after the failure";

        const std::wstring path = OutputPath("full-disk.mp4");
        WriteFile(path, sink.Bytes());
        ExpectPlaysWholeFragments(path, clip, f, std::size_t(c.ClaimedFragments),
                                  std::size_t(c.ClaimedFragments) < f.size());
    }
}

// Sound without a picture: mono at 44.1 kHz, fragments cut by the sound's own time.
TEST(FragmentedMp4, SoundAloneIsFragmentedByItsOwnTime) {
    AacSilenceEncoder audio(44100, 1);
    MemorySink sink;
    tolvi::mp4::Mp4Config config;
    config.Audio = tolvi::mp4::AudioTrackConfig{44100, 1, audio.AudioSpecificConfig(), int(kAacFrame)};
    FragmentedMp4Writer writer(sink, config);
    const std::vector<std::int16_t> pcm(4410, 0);  // 0.1 s
    std::int64_t samples = 0;
    for (int n = 0; n < 25; ++n) {
        for (const auto& frame : audio.Push(pcm)) {
            writer.AddAudioFrame(samples * 10'000'000 / 44100, frame);
            samples += std::int64_t(kAacFrame);
        }
    }
    for (const auto& frame : audio.Flush()) {
        writer.AddAudioFrame(samples * 10'000'000 / 44100, frame);
        samples += std::int64_t(kAacFrame);
    }
    writer.Finish();
    EXPECT_EQ(writer.FragmentsWritten(), 3);
    EXPECT_EQ(samples, 108 * std::int64_t(kAacFrame));  // 110250 samples in whole frames

    const std::wstring path = OutputPath("sound-alone.mp4");
    WriteFile(path, sink.Bytes());
    const auto probe = Probe(path, "stream=codec_name,sample_rate,channels,nb_read_frames");
    EXPECT_NE(probe.output.find("codec_name=aac|sample_rate=44100|channels=1|nb_read_frames=108"), std::string::npos)
        << probe.output;
    const Decoded decoded = Decode(path, false, true);
    EXPECT_EQ(decoded.Sound.size(), std::size_t(samples) * 2) << decoded.Run.output;
}

}  // namespace
