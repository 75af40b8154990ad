#include "media_type_description.h"

#include <cstddef>

#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <mmreg.h>

#include <string>

namespace capture {

namespace {

// GUIDs of the format types, spelled out here so that every toolchain's headers serve.
constexpr GUID kFormatVideoInfo = {0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID kFormatVideoInfo2 = {0xf72a76a0, 0xeb0a, 0x11d0, {0xac, 0xe4, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
constexpr GUID kFormatWaveFormatEx = {0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID kFormatMpegVideo = {0x05589f82, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID kFormatMpegStreams = {0x05589f83, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID kFormatDvInfo = {0x05589f84, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
constexpr GUID kFormatMpeg2Video = {0xe06d80e3, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
constexpr GUID kFormatDolbyAc3 = {0xe06d80e4, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
constexpr GUID kFormatMpeg2Audio = {0xe06d80e5, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};
constexpr GUID kFormatDvdLpcmAudio = {0xe06d80e6, 0xdb46, 0x11cf, {0xb4, 0xd1, 0x00, 0x80, 0x5f, 0x6c, 0xbb, 0xea}};

// The bitmap header inside a format block, or null when the block is too short to hold
// the structure that carries it (at the start of the block, in all four video formats).
const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE& type, size_t structure_size, size_t header_offset) {
    if (!type.pbFormat || type.cbFormat < structure_size) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + header_offset);
}

std::wstring CompressionText(DWORD compression) {
    switch (compression) {
        case BI_RGB:
            return L"RGB";
        case BI_RLE8:
            return L"RLE8";
        case BI_RLE4:
            return L"RLE4";
        case BI_BITFIELDS:
            return L"BITFIELDS";
    }
    std::wstring text;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<wchar_t>((compression >> shift) & 0xFF);
        text += c < L' ' ? L'?' : c;  // a control character would end or break the caption
    }
    return text;
}

std::wstring PictureDetails(const BITMAPINFOHEADER* header) {
    if (!header) return {};
    return CompressionText(header->biCompression) + L" " + std::to_wstring(static_cast<int>(header->biWidth)) + L"X" +
           std::to_wstring(static_cast<int>(header->biHeight)) + L", " +
           std::to_wstring(static_cast<int>(header->biBitCount)) + L" bits";
}

std::wstring SoundDetails(const AM_MEDIA_TYPE& type) {
    // Everything up to wBitsPerSample; cbSize and what follows are not read.
    if (!type.pbFormat || type.cbFormat < offsetof(WAVEFORMATEX, cbSize)) return {};
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    const wchar_t* tag = WaveFormatTagName(wave->wFormatTag);
    return std::wstring(tag ? tag : L"Unknown") + L", " + std::to_wstring(static_cast<int>(wave->nSamplesPerSec)) +
           L" Hertz, " + std::to_wstring(static_cast<int>(wave->wBitsPerSample)) + L" Bits, " +
           std::to_wstring(static_cast<int>(wave->nChannels)) + L" Channels";
}

std::wstring FormatText(const AM_MEDIA_TYPE& type) {
    const GUID& format = type.formattype;
    if (format == kFormatVideoInfo)
        return L"VideoInfo " +
               PictureDetails(BitmapHeader(type, sizeof(VIDEOINFOHEADER), offsetof(VIDEOINFOHEADER, bmiHeader)));
    if (format == kFormatVideoInfo2)
        return L"VideoInfo2 " +
               PictureDetails(BitmapHeader(type, sizeof(VIDEOINFOHEADER2), offsetof(VIDEOINFOHEADER2, bmiHeader)));
    if (format == kFormatMpegVideo)  // MPEG1VIDEOINFO begins with a VIDEOINFOHEADER
        return L"MPEGVideo " +
               PictureDetails(BitmapHeader(type, sizeof(VIDEOINFOHEADER), offsetof(VIDEOINFOHEADER, bmiHeader)));
    if (format == kFormatMpeg2Video)  // MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2
        return L"MPEGStreams " +
               PictureDetails(BitmapHeader(type, sizeof(VIDEOINFOHEADER2), offsetof(VIDEOINFOHEADER2, bmiHeader)));
    if (format == kFormatWaveFormatEx) return L"WaveFormatEx: " + SoundDetails(type);
    if (format == kFormatDvInfo) return L"DvInfo";
    if (format == kFormatMpegStreams) return L"MPEGStreams";
    if (format == kFormatDolbyAc3) return L"DolbyAC3";
    if (format == kFormatMpeg2Audio) return L"MPEG2Audio";
    if (format == kFormatDvdLpcmAudio) return L"DVD_LPCMAudio";
    return L"Unknown";
}

}  // namespace

std::wstring MediaTypeDescription(const AM_MEDIA_TYPE& type) {
    const wchar_t* major = MajorTypeName(type.majortype);
    const wchar_t* sub = SubTypeName(type.subtype);
    return std::wstring(L"Major Type: ") + (major ? major : L"UnKnown ") + L" - Sub Type: " +
           (sub ? sub : L"UnKnown ") + L" Format: " + FormatText(type);
}

}  // namespace capture
