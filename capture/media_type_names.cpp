// The names of major types, subtypes and wave format tags that media type descriptions use.
#include "media_type_description.h"

#include <iterator>

namespace capture {

namespace {

struct GuidName {
    GUID guid;
    const wchar_t* name;
};

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the GUID family of FOURCC codes and wave format tags.
constexpr GUID FromCode(DWORD code) { return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; }
constexpr GUID Fourcc(const char (&c)[5]) {
    return FromCode(static_cast<DWORD>(static_cast<unsigned char>(c[0])) |
                    static_cast<DWORD>(static_cast<unsigned char>(c[1])) << 8 |
                    static_cast<DWORD>(static_cast<unsigned char>(c[2])) << 16 |
                    static_cast<DWORD>(static_cast<unsigned char>(c[3])) << 24);
}
// {XXXXXXXX-524F-11CE-9F53-0020AF0BA770}: the original DirectShow types.
constexpr GUID Classic(DWORD data1, WORD data2 = 0x524f, WORD data3 = 0x11ce) {
    return {data1, data2, data3, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
}
// {XXXXXXXX-DB46-11CF-B4D1-00805F6CBBEA}: the MPEG-2 and DVD types.
constexpr GUID Mpeg2(DWORD data1) { return {data1, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}}; }
// {XXXXXXXX-7817-11CF-8A03-00AA006ECB65}: the analog video and audio types.
constexpr GUID Analog(DWORD data1) { return {data1, 0x7817, 0x11cf, {0x8a, 0x03, 0x00, 0xaa, 0x00, 0x6e, 0xcb, 0x65}}; }

const GuidName kMajorTypes[] = {
    {Fourcc("vids"), L"Video"},
    {Fourcc("auds"), L"Audio"},
    {Fourcc("iavs"), L"Interleaved"},
    {Fourcc("txts"), L"Text"},
    {Fourcc("mids"), L"Midi"},
    {Classic(0xe436eb83), L"Stream"},
    {Fourcc("file"), L"File"},
    {FromCode(0x73636d64), L"ScriptCommand"},
    {{0x670aea80, 0x3a82, 0x11d0, {0xb7, 0x9b, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}}, L"AUXLine21Data"},
    {{0xf72a76e1, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}}, L"VBI"},
    {Analog(0x0482dee3), L"Timecode"},
    {FromCode(0x74726c6d), L"LMRT"},
    {FromCode(0x736c7275), L"URL_STREAM"},
    {Classic(0xe436eb82), L"MPEG1SystemStream"},
    {Analog(0x0482dde1), L"AnalogVideo"},
    {Analog(0x0482dee1), L"AnalogAudio"},
    {{0x36523b13, 0x8ee5, 0x11d1, {0x8c, 0xa3, 0x00, 0x60, 0xb0, 0x57, 0x66, 0x4a}}, L"MPEG2_PACK"},
    {Mpeg2(0xe06d8020), L"MPEG2_PES"},
    {{0x455f176c, 0x4b06, 0x47ce, {0x9a, 0xef, 0x8c, 0xae, 0xf7, 0x3d, 0xf7, 0xb5}}, L"MPEG2_SECTIONS"},
    {{0xed0b916a, 0x044d, 0x11d1, {0xaa, 0x78, 0x00, 0xc0, 0x4f, 0xc3, 0x1d, 0x60}}, L"DVD_ENCRYPTED_PACK"},
    {Mpeg2(0xe06d802e), L"DVD_NAVIGATION"},
};

const GuidName kSubTypes[] = {
    // Uncompressed RGB.
    {Classic(0xe436eb78), L"RGB1"},
    {Classic(0xe436eb79), L"RGB4"},
    {Classic(0xe436eb7a), L"RGB8"},
    {Classic(0xe436eb7b), L"RGB565"},
    {Classic(0xe436eb7c), L"RGB555"},
    {Classic(0xe436eb7d), L"RGB24"},
    {Classic(0xe436eb7e), L"RGB32"},
    {{0x297c55af, 0xe209, 0x4cb3, {0xb7, 0x57, 0xc7, 0x6d, 0x6b, 0x9c, 0x88, 0xa8}}, L"ARGB1555"},
    {{0x6e6415e6, 0x5c24, 0x425f, {0x93, 0xcd, 0x80, 0x10, 0x2b, 0x3d, 0x1c, 0xca}}, L"ARGB4444"},
    {{0x773c9ac0, 0x3274, 0x11d0, {0xb7, 0x24, 0x00, 0xaa, 0x00, 0x6c, 0x1a, 0x01}}, L"ARGB32"},
    {{0x2f8bb76d, 0xb644, 0x4550, {0xac, 0xf3, 0xd3, 0x0c, 0xaa, 0x65, 0xd5, 0xc5}}, L"A2R10G10B10"},
    {{0x576f7893, 0xbdf6, 0x48c4, {0x87, 0x5f, 0xae, 0x7b, 0x81, 0x83, 0x45, 0x67}}, L"A2B10G10R10"},
    {Classic(0xe436eb7f), L"Overlay"},
    // YUV, packed and planar.
    {Fourcc("YUY2"), L"YUY2"},
    {Fourcc("YUYV"), L"YUYV"},
    {Fourcc("UYVY"), L"UYVY"},
    {Fourcc("YVYU"), L"YVYU"},
    {Fourcc("HDYC"), L"HDYC"},
    {Fourcc("AYUV"), L"AYUV"},
    {Fourcc("NV12"), L"NV12"},
    {Fourcc("NV21"), L"NV21"},
    {Fourcc("NV11"), L"NV11"},
    {Fourcc("I420"), L"I420"},
    {Fourcc("IYUV"), L"IYUV"},
    {Fourcc("YV12"), L"YV12"},
    {Fourcc("YV16"), L"YV16"},
    {Fourcc("YVU9"), L"YVU9"},
    {Fourcc("Y411"), L"Y411"},
    {Fourcc("Y41P"), L"Y41P"},
    {Fourcc("Y211"), L"Y211"},
    {Fourcc("Y800"), L"Y800"},
    {Fourcc("Y8  "), L"Y8"},
    {Fourcc("GREY"), L"GREY"},
    {Fourcc("Y16 "), L"Y16"},
    {Fourcc("P010"), L"P010"},
    {Fourcc("P016"), L"P016"},
    {Fourcc("P210"), L"P210"},
    {Fourcc("P216"), L"P216"},
    {Fourcc("Y210"), L"Y210"},
    {Fourcc("Y216"), L"Y216"},
    {Fourcc("Y410"), L"Y410"},
    {Fourcc("Y416"), L"Y416"},
    {Fourcc("IMC1"), L"IMC1"},
    {Fourcc("IMC2"), L"IMC2"},
    {Fourcc("IMC3"), L"IMC3"},
    {Fourcc("IMC4"), L"IMC4"},
    {Fourcc("AI44"), L"AI44"},
    {Fourcc("IA44"), L"IA44"},
    {Fourcc("CLJR"), L"CLJR"},
    {Fourcc("IF09"), L"IF09"},
    {Fourcc("CPLA"), L"CPLA"},
    {Fourcc("CLPL"), L"CLPL"},
    {Fourcc("S340"), L"S340"},
    {Fourcc("S342"), L"S342"},
    // Compressed video.
    {Fourcc("MJPG"), L"MJPG"},
    {Fourcc("TVMJ"), L"TVMJ"},
    {Fourcc("WAKE"), L"WAKE"},
    {Fourcc("CFCC"), L"CFCC"},
    {Fourcc("IJPG"), L"IJPG"},
    {Fourcc("Plum"), L"Plum"},
    {Fourcc("H264"), L"H264"},
    {Fourcc("h264"), L"h264"},
    {Fourcc("X264"), L"X264"},
    {Fourcc("x264"), L"x264"},
    {Fourcc("AVC1"), L"AVC1"},
    {Fourcc("avc1"), L"avc1"},
    {Fourcc("HEVC"), L"HEVC"},
    {Fourcc("H265"), L"H265"},
    {Fourcc("MP4V"), L"MP4V"},
    {Fourcc("MP42"), L"MP42"},
    {Fourcc("MP43"), L"MP43"},
    {Fourcc("WMV1"), L"WMV1"},
    {Fourcc("WMV2"), L"WMV2"},
    {Fourcc("WMV3"), L"WMV3"},
    {Fourcc("WVC1"), L"WVC1"},
    {Fourcc("VP80"), L"VP80"},
    {Fourcc("VP90"), L"VP90"},
    // DV.
    {Fourcc("dvsd"), L"dvsd"},
    {Fourcc("dvhd"), L"dvhd"},
    {Fourcc("dvsl"), L"dvsl"},
    {Fourcc("dv25"), L"dv25"},
    {Fourcc("dv50"), L"dv50"},
    {Fourcc("dvh1"), L"dvh1"},
    {Fourcc("DVSD"), L"DVSD"},
    {Fourcc("DVCS"), L"DVCS"},
    {Fourcc("MDVF"), L"MDVF"},
    // MPEG and streams.
    {Classic(0xe436eb80), L"MPEG1Packet"},
    {Classic(0xe436eb81), L"MPEG1Payload"},
    {Classic(0xe436eb84), L"MPEG1System"},
    {Classic(0xe436eb85), L"MPEG1VideoCD"},
    {Classic(0xe436eb86), L"MPEG1Video"},
    {Classic(0xe436eb87), L"MPEG1Audio"},
    {Mpeg2(0xe06d8026), L"MPEG2_VIDEO"},
    {Mpeg2(0xe06d8022), L"MPEG2_PROGRAM"},
    {Mpeg2(0xe06d8023), L"MPEG2_TRANSPORT"},
    {Mpeg2(0xe06d802b), L"MPEG2_AUDIO"},
    {Mpeg2(0xe06d802c), L"DOLBY_AC3"},
    {Mpeg2(0xe06d802d), L"DVD_SUBPICTURE"},
    {Mpeg2(0xe06d8032), L"DVD_LPCM_AUDIO"},
    {Mpeg2(0xe06d8033), L"DTS"},
    // Files.
    {Classic(0xe436eb88), L"Avi"},
    {{0x3db80f90, 0x9412, 0x11d1, {0xad, 0xed, 0x00, 0x00, 0xf8, 0x75, 0x4b, 0x99}}, L"Asf"},
    {Classic(0xe436eb89), L"QTMovie"},
    {Classic(0xe436eb8b), L"WAVE"},
    {Classic(0xe436eb8c), L"AU"},
    {Classic(0xe436eb8d), L"AIFF"},
    // Sound, by wave format tag.
    {FromCode(0x0001), L"PCM"},
    {FromCode(0x0002), L"ADPCM"},
    {FromCode(0x0003), L"IEEE_FLOAT"},
    {FromCode(0x0006), L"ALAW"},
    {FromCode(0x0007), L"MULAW"},
    {FromCode(0x0009), L"DRM_Audio"},
    {FromCode(0x0011), L"IMA_ADPCM"},
    {FromCode(0x0031), L"GSM610"},
    {FromCode(0x0050), L"MPEG1AudioPayload"},
    {FromCode(0x0055), L"MP3"},
    {FromCode(0x0092), L"DOLBY_AC3_SPDIF"},
    {FromCode(0x00ff), L"RAW_AAC1"},
    {FromCode(0x0161), L"WMAUDIO2"},
    {FromCode(0x0162), L"WMAUDIO3"},
    {FromCode(0x0163), L"WMAUDIO_LOSSLESS"},
    {FromCode(0x0240), L"RAW_SPORT"},
    {FromCode(0x0241), L"SPDIF_TAG_241h"},
    {FromCode(0x1610), L"MPEG_HEAAC"},
    {Classic(0xe436eb8a), L"PCMAudio_Obsolete"},
    // Analog video standards and data streams.
    {Analog(0x0482dde2), L"AnalogVideo_NTSC_M"},
    {Analog(0x0482dde5), L"AnalogVideo_PAL_B"},
    {Analog(0x0482dde6), L"AnalogVideo_PAL_D"},
    {Analog(0x0482dde7), L"AnalogVideo_PAL_G"},
    {Analog(0x0482dde8), L"AnalogVideo_PAL_H"},
    {Analog(0x0482dde9), L"AnalogVideo_PAL_I"},
    {Analog(0x0482ddea), L"AnalogVideo_PAL_M"},
    {Analog(0x0482ddeb), L"AnalogVideo_PAL_N"},
    {Analog(0x0482ddec), L"AnalogVideo_PAL_N_COMBO"},
    {Analog(0x0482ddf0), L"AnalogVideo_SECAM_B"},
    {Analog(0x0482ddf1), L"AnalogVideo_SECAM_D"},
    {Analog(0x0482ddf2), L"AnalogVideo_SECAM_G"},
    {Analog(0x0482ddf3), L"AnalogVideo_SECAM_H"},
    {Analog(0x0482ddf4), L"AnalogVideo_SECAM_K"},
    {Analog(0x0482ddf5), L"AnalogVideo_SECAM_K1"},
    {Analog(0x0482ddf6), L"AnalogVideo_SECAM_L"},
    {{0x6e8d4a22, 0x310c, 0x11d0, {0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}}, L"Line21_BytePair"},
    {{0x6e8d4a23, 0x310c, 0x11d0, {0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}}, L"Line21_GOPPacket"},
    {{0x6e8d4a24, 0x310c, 0x11d0, {0xb7, 0x9a, 0x00, 0xaa, 0x00, 0x37, 0x67, 0xa7}}, L"Line21_VBIRawData"},
    {{0xf72a76e3, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}}, L"TELETEXT"},
    {Classic(0xe436eb8e), L"None"},
};

struct TagName {
    WORD tag;
    const wchar_t* name;
};

const TagName kWaveFormatTags[] = {
    {0x0001, L"PCM"},
    {0x0002, L"ADPCM"},
    {0x0003, L"IEEE_FLOAT"},
    {0x0005, L"IBM_CVSD"},
    {0x0006, L"ALAW"},
    {0x0007, L"MULAW"},
    {0x0008, L"DTS"},
    {0x0009, L"DRM"},
    {0x000a, L"WMAVOICE9"},
    {0x000b, L"WMAVOICE10"},
    {0x0010, L"OKI_ADPCM"},
    {0x0011, L"IMA_ADPCM"},
    {0x0012, L"MEDIASPACE_ADPCM"},
    {0x0013, L"SIERRA_ADPCM"},
    {0x0014, L"G723_ADPCM"},
    {0x0020, L"YAMAHA_ADPCM"},
    {0x0022, L"DSPGROUP_TRUESPEECH"},
    {0x0030, L"DOLBY_AC2"},
    {0x0031, L"GSM610"},
    {0x0040, L"G721_ADPCM"},
    {0x0050, L"MPEG"},
    {0x0055, L"MPEGLAYER3"},
    {0x0064, L"G726_ADPCM"},
    {0x0065, L"G722_ADPCM"},
    {0x0092, L"DOLBY_AC3_SPDIF"},
    {0x00ff, L"RAW_AAC1"},
    {0x0160, L"WMAUDIO1"},
    {0x0161, L"WMAUDIO2"},
    {0x0162, L"WMAUDIO3"},
    {0x0163, L"WMAUDIO_LOSSLESS"},
    {0x0164, L"WMASPDIF"},
    {0x0240, L"RAW_SPORT"},
    {0x0241, L"ESST_AC3"},
    {0x1600, L"MPEG_ADTS_AAC"},
    {0x1601, L"MPEG_RAW_AAC"},
    {0x1602, L"MPEG_LOAS"},
    {0x1610, L"MPEG_HEAAC"},
    {0x2000, L"DVM"},
    {0x2001, L"DTS2"},
    {0x704f, L"OPUS"},
    {0xf1ac, L"FLAC"},
    {0xfffe, L"EXTENSIBLE"},
};

template <size_t N>
const wchar_t* Find(const GuidName (&table)[N], const GUID& guid) {
    for (const auto& entry : table)
        if (entry.guid == guid) return entry.name;
    return nullptr;
}

}  // namespace

const wchar_t* MajorTypeName(const GUID& majortype) { return Find(kMajorTypes, majortype); }

const wchar_t* SubTypeName(const GUID& subtype) { return Find(kSubTypes, subtype); }

const wchar_t* WaveFormatTagName(WORD tag) {
    for (const auto& entry : kWaveFormatTags)
        if (entry.tag == tag) return entry.name;
    return nullptr;
}

}  // namespace capture
