// The caption of a media type: major type, subtype and format with its details, for the
// formats webcams, capture cards and sound cards offer, and for blocks that are missing,
// short or unknown.
#include <gtest/gtest.h>

#include <dshow.h>
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <cstring>
#include <vector>

#include "capture/media_type_description.h"
#include "com_helpers.h"

namespace {

using tolvi::test::Narrow;

// A media type with its format block, built from plain values.
struct Type {
    GUID major;
    GUID sub;
    GUID format = GUID_NULL;
    std::vector<BYTE> block;
};

GUID Fourcc(const char (&c)[5]) {
    GUID guid = MEDIASUBTYPE_YUY2;  // the FOURCC family: only Data1 differs
    guid.Data1 = static_cast<DWORD>(static_cast<unsigned char>(c[0])) |
                 static_cast<DWORD>(static_cast<unsigned char>(c[1])) << 8 |
                 static_cast<DWORD>(static_cast<unsigned char>(c[2])) << 16 |
                 static_cast<DWORD>(static_cast<unsigned char>(c[3])) << 24;
    return guid;
}

GUID WaveSubtype(WORD tag) {
    GUID guid = MEDIASUBTYPE_PCM;
    guid.Data1 = tag;
    return guid;
}

BITMAPINFOHEADER Bitmap(DWORD compression, LONG width, LONG height, WORD bits) {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER)};
    header.biCompression = compression;
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = bits;
    header.biPlanes = 1;
    return header;
}

template <class T>
std::vector<BYTE> Bytes(const T& value) {
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

Type VideoInfo(const GUID& sub, DWORD compression, LONG width, LONG height, WORD bits) {
    VIDEOINFOHEADER info{};
    info.bmiHeader = Bitmap(compression, width, height, bits);
    return {MEDIATYPE_Video, sub, FORMAT_VideoInfo, Bytes(info)};
}

Type VideoInfo2(const GUID& sub, DWORD compression, LONG width, LONG height, WORD bits) {
    VIDEOINFOHEADER2 info{};
    info.bmiHeader = Bitmap(compression, width, height, bits);
    return {MEDIATYPE_Video, sub, FORMAT_VideoInfo2, Bytes(info)};
}

Type Mpeg1Video(LONG width, LONG height) {
    MPEG1VIDEOINFO info{};
    info.hdr.bmiHeader = Bitmap(0, width, height, 24);
    return {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, FORMAT_MPEGVideo, Bytes(info)};
}

Type Mpeg2Video(const GUID& sub, DWORD compression, LONG width, LONG height) {
    MPEG2VIDEOINFO info{};
    info.hdr.bmiHeader = Bitmap(compression, width, height, 24);
    return {MEDIATYPE_Video, sub, FORMAT_MPEG2Video, Bytes(info)};
}

Type Wave(const GUID& sub, WORD tag, DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX wave{tag, channels, rate, rate * channels * bits / 8, static_cast<WORD>(channels * bits / 8), bits, 0};
    return {MEDIATYPE_Audio, sub, FORMAT_WaveFormatEx, Bytes(wave)};
}

// The type with its block cut to length bytes (0: no block at all).
Type Cut(Type type, size_t length) {
    type.block.resize(length);
    return type;
}

struct Case {
    Type type;
    const char* description;
};

const DWORD kMjpg = MAKEFOURCC('M', 'J', 'P', 'G');
// MinGW's strmiids library holds another value for MEDIATYPE_URL_STREAM than its header; this is the SDK's.
const GUID kUrlStream = {0x736c7275, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

const Case kCases[] = {
    // The example of a YUY2 webcam format, word for word.
    {VideoInfo(MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 640, 480, 16),
     "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 640X480, 16 bits"},
    // Picture details: the compression's name for 0..3, its FOURCC otherwise; heights as given.
    {VideoInfo(MEDIASUBTYPE_RGB24, BI_RGB, 320, 240, 24),
     "Major Type: Video - Sub Type: RGB24 Format: VideoInfo RGB 320X240, 24 bits"},
    {VideoInfo(MEDIASUBTYPE_RGB32, BI_RGB, 160, -120, 32),
     "Major Type: Video - Sub Type: RGB32 Format: VideoInfo RGB 160X-120, 32 bits"},
    {VideoInfo(MEDIASUBTYPE_RGB565, BI_BITFIELDS, 640, 480, 16),
     "Major Type: Video - Sub Type: RGB565 Format: VideoInfo BITFIELDS 640X480, 16 bits"},
    {VideoInfo(MEDIASUBTYPE_RGB8, BI_RLE8, 64, 48, 8),
     "Major Type: Video - Sub Type: RGB8 Format: VideoInfo RLE8 64X48, 8 bits"},
    {VideoInfo(MEDIASUBTYPE_RGB4, BI_RLE4, 64, 48, 4),
     "Major Type: Video - Sub Type: RGB4 Format: VideoInfo RLE4 64X48, 4 bits"},
    {VideoInfo2(MEDIASUBTYPE_MJPG, kMjpg, 1280, 720, 24),
     "Major Type: Video - Sub Type: MJPG Format: VideoInfo2 MJPG 1280X720, 24 bits"},
    {VideoInfo2(MEDIASUBTYPE_NV12, MAKEFOURCC('N', 'V', '1', '2'), 1920, 1080, 12),
     "Major Type: Video - Sub Type: NV12 Format: VideoInfo2 NV12 1920X1080, 12 bits"},
    {Mpeg1Video(352, 288), "Major Type: Video - Sub Type: MPEG1Payload Format: MPEGVideo RGB 352X288, 24 bits"},
    {Mpeg2Video(Fourcc("H264"), MAKEFOURCC('H', '2', '6', '4'), 1920, 1080),
     "Major Type: Video - Sub Type: H264 Format: MPEGStreams H264 1920X1080, 24 bits"},
    {Mpeg2Video(MEDIASUBTYPE_MPEG2_VIDEO, 0, 720, 576),
     "Major Type: Video - Sub Type: MPEG2_VIDEO Format: MPEGStreams RGB 720X576, 24 bits"},
    {VideoInfo(Fourcc("HEVC"), MAKEFOURCC('H', 'E', 'V', 'C'), 3840, 2160, 24),
     "Major Type: Video - Sub Type: HEVC Format: VideoInfo HEVC 3840X2160, 24 bits"},
    // A control character in a FOURCC is not put into a caption.
    {VideoInfo(Fourcc("I420"), MAKEFOURCC('I', '4', '\0', '\x01'), 8, 8, 12),
     "Major Type: Video - Sub Type: I420 Format: VideoInfo I4?? 8X8, 12 bits"},
    // No block, or one too short for its structure: the format's name only.
    {Cut(VideoInfo(MEDIASUBTYPE_UYVY, 0, 640, 480, 16), 0), "Major Type: Video - Sub Type: UYVY Format: VideoInfo "},
    {Cut(VideoInfo(MEDIASUBTYPE_YVYU, 0, 640, 480, 16), sizeof(VIDEOINFOHEADER) - 1),
     "Major Type: Video - Sub Type: YVYU Format: VideoInfo "},
    {Cut(VideoInfo2(MEDIASUBTYPE_IYUV, 0, 640, 480, 12), sizeof(VIDEOINFOHEADER)),
     "Major Type: Video - Sub Type: IYUV Format: VideoInfo2 "},
    {Cut(Wave(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 8000, 8, 1), 0),
     "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx: "},
    // Sound: the tag's name, rate, bits and channels. A block without cbSize is enough.
    {Wave(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 44100, 16, 2),
     "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx: PCM, 44100 Hertz, 16 Bits, 2 Channels"},
    {Cut(Wave(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, 22050, 16, 1), 16),
     "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx: PCM, 22050 Hertz, 16 Bits, 1 Channels"},
    {Wave(MEDIASUBTYPE_IEEE_FLOAT, WAVE_FORMAT_IEEE_FLOAT, 48000, 32, 2),
     "Major Type: Audio - Sub Type: IEEE_FLOAT Format: WaveFormatEx: IEEE_FLOAT, 48000 Hertz, 32 Bits, 2 Channels"},
    {Wave(MEDIASUBTYPE_PCM, WAVE_FORMAT_EXTENSIBLE, 96000, 24, 6),
     "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx: EXTENSIBLE, 96000 Hertz, 24 Bits, 6 Channels"},
    {Wave(WaveSubtype(WAVE_FORMAT_ADPCM), WAVE_FORMAT_ADPCM, 11025, 4, 1),
     "Major Type: Audio - Sub Type: ADPCM Format: WaveFormatEx: ADPCM, 11025 Hertz, 4 Bits, 1 Channels"},
    {Wave(WaveSubtype(WAVE_FORMAT_MPEGLAYER3), WAVE_FORMAT_MPEGLAYER3, 44100, 0, 2),
     "Major Type: Audio - Sub Type: MP3 Format: WaveFormatEx: MPEGLAYER3, 44100 Hertz, 0 Bits, 2 Channels"},
    {Wave(WaveSubtype(WAVE_FORMAT_ALAW), WAVE_FORMAT_ALAW, 8000, 8, 1),
     "Major Type: Audio - Sub Type: ALAW Format: WaveFormatEx: ALAW, 8000 Hertz, 8 Bits, 1 Channels"},
    {Wave(WaveSubtype(WAVE_FORMAT_MULAW), WAVE_FORMAT_MULAW, 8000, 8, 1),
     "Major Type: Audio - Sub Type: MULAW Format: WaveFormatEx: MULAW, 8000 Hertz, 8 Bits, 1 Channels"},
    {Wave(WaveSubtype(0x1234), 0x1234, 8000, 8, 1),
     "Major Type: Audio - Sub Type: UnKnown  Format: WaveFormatEx: Unknown, 8000 Hertz, 8 Bits, 1 Channels"},
    // The formats without details.
    {{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, std::vector<BYTE>(32)},
     "Major Type: Interleaved - Sub Type: dvsd Format: DvInfo"},
    {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM, FORMAT_MPEGStreams},
     "Major Type: Stream - Sub Type: MPEG2_PROGRAM Format: MPEGStreams"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, FORMAT_DolbyAC3},
     "Major Type: Audio - Sub Type: DOLBY_AC3 Format: DolbyAC3"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO, FORMAT_MPEG2Audio},
     "Major Type: Audio - Sub Type: MPEG2_AUDIO Format: MPEG2Audio"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_DVD_LPCM_AUDIO, FORMAT_DVD_LPCMAudio},
     "Major Type: Audio - Sub Type: DVD_LPCM_AUDIO Format: DVD_LPCMAudio"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_None}, "Major Type: Video - Sub Type: RGB24 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL}, "Major Type: Video - Sub Type: RGB24 Format: Unknown"},
    // Unknown major type and subtype.
    {{Fourcc("abcd"), Fourcc("wxyz"), GUID_NULL}, "Major Type: UnKnown  - Sub Type: UnKnown  Format: Unknown"},
    // The other major types.
    {{MEDIATYPE_Text, GUID_NULL}, "Major Type: Text - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_Midi, GUID_NULL}, "Major Type: Midi - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_File, GUID_NULL}, "Major Type: File - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_ScriptCommand, GUID_NULL}, "Major Type: ScriptCommand - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_AUXLine21Data, MEDIASUBTYPE_Line21_BytePair},
     "Major Type: AUXLine21Data - Sub Type: Line21_BytePair Format: Unknown"},
    {{MEDIATYPE_VBI, MEDIASUBTYPE_TELETEXT}, "Major Type: VBI - Sub Type: TELETEXT Format: Unknown"},
    {{MEDIATYPE_Timecode, GUID_NULL}, "Major Type: Timecode - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_LMRT, GUID_NULL}, "Major Type: LMRT - Sub Type: UnKnown  Format: Unknown"},
    {{kUrlStream, GUID_NULL}, "Major Type: URL_STREAM - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_MPEG1SystemStream, MEDIASUBTYPE_MPEG1System},
     "Major Type: MPEG1SystemStream - Sub Type: MPEG1System Format: Unknown"},
    {{MEDIATYPE_AnalogVideo, MEDIASUBTYPE_AnalogVideo_PAL_B},
     "Major Type: AnalogVideo - Sub Type: AnalogVideo_PAL_B Format: Unknown"},
    {{MEDIATYPE_AnalogAudio, GUID_NULL}, "Major Type: AnalogAudio - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_MPEG2_PACK, GUID_NULL}, "Major Type: MPEG2_PACK - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_MPEG2_PES, GUID_NULL}, "Major Type: MPEG2_PES - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_DVD_ENCRYPTED_PACK, GUID_NULL}, "Major Type: DVD_ENCRYPTED_PACK - Sub Type: UnKnown  Format: Unknown"},
    {{MEDIATYPE_MPEG2_SECTIONS, GUID_NULL}, "Major Type: MPEG2_SECTIONS - Sub Type: UnKnown  Format: Unknown"},
    // The subtypes cameras and capture cards offer, each by its own name.
    {{MEDIATYPE_Video, MEDIASUBTYPE_RGB1}, "Major Type: Video - Sub Type: RGB1 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_RGB555}, "Major Type: Video - Sub Type: RGB555 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_ARGB32}, "Major Type: Video - Sub Type: ARGB32 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_ARGB1555}, "Major Type: Video - Sub Type: ARGB1555 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_ARGB4444}, "Major Type: Video - Sub Type: ARGB4444 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_A2R10G10B10}, "Major Type: Video - Sub Type: A2R10G10B10 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_YUYV}, "Major Type: Video - Sub Type: YUYV Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_YV12}, "Major Type: Video - Sub Type: YV12 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_AYUV}, "Major Type: Video - Sub Type: AYUV Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_Y411}, "Major Type: Video - Sub Type: Y411 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_Y41P}, "Major Type: Video - Sub Type: Y41P Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_YVU9}, "Major Type: Video - Sub Type: YVU9 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_IMC4}, "Major Type: Video - Sub Type: IMC4 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("NV21")}, "Major Type: Video - Sub Type: NV21 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("Y800")}, "Major Type: Video - Sub Type: Y800 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("P010")}, "Major Type: Video - Sub Type: P010 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("HDYC")}, "Major Type: Video - Sub Type: HDYC Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("avc1")}, "Major Type: Video - Sub Type: avc1 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("H265")}, "Major Type: Video - Sub Type: H265 Format: Unknown"},
    {{MEDIATYPE_Video, Fourcc("VP90")}, "Major Type: Video - Sub Type: VP90 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_TVMJ}, "Major Type: Video - Sub Type: TVMJ Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_dvhd}, "Major Type: Video - Sub Type: dvhd Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_dvsl}, "Major Type: Video - Sub Type: dvsl Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_dv25}, "Major Type: Video - Sub Type: dv25 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_dv50}, "Major Type: Video - Sub Type: dv50 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_dvh1}, "Major Type: Video - Sub Type: dvh1 Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_DVSD}, "Major Type: Video - Sub Type: DVSD Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_CLJR}, "Major Type: Video - Sub Type: CLJR Format: Unknown"},
    {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Video}, "Major Type: Video - Sub Type: MPEG1Video Format: Unknown"},
    {{MEDIATYPE_Stream, MEDIASUBTYPE_Avi}, "Major Type: Stream - Sub Type: Avi Format: Unknown"},
    {{MEDIATYPE_Stream, MEDIASUBTYPE_Asf}, "Major Type: Stream - Sub Type: Asf Format: Unknown"},
    {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT},
     "Major Type: Stream - Sub Type: MPEG2_TRANSPORT Format: Unknown"},
    {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}, "Major Type: Stream - Sub Type: WAVE Format: Unknown"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload},
     "Major Type: Audio - Sub Type: MPEG1AudioPayload Format: Unknown"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3_SPDIF}, "Major Type: Audio - Sub Type: DOLBY_AC3_SPDIF Format: Unknown"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_DRM_Audio}, "Major Type: Audio - Sub Type: DRM_Audio Format: Unknown"},
    {{MEDIATYPE_Audio, MEDIASUBTYPE_DTS}, "Major Type: Audio - Sub Type: DTS Format: Unknown"},
    {{MEDIATYPE_Audio, WaveSubtype(0x0161)}, "Major Type: Audio - Sub Type: WMAUDIO2 Format: Unknown"},
};

TEST(MediaTypeDescription, OneLineOfMajorTypeSubtypeAndFormat) {
    for (const auto& c : kCases) {
        AM_MEDIA_TYPE type{};
        type.majortype = c.type.major;
        type.subtype = c.type.sub;
        type.formattype = c.type.format;
        type.cbFormat = static_cast<ULONG>(c.type.block.size());
        type.pbFormat = c.type.block.empty() ? nullptr : const_cast<BYTE*>(c.type.block.data());
        EXPECT_EQ(Narrow(capture::MediaTypeDescription(type)), c.description);
    }
}

}  // namespace
