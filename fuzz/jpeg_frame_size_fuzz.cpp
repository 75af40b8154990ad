// Fuzzes the reading of a JPEG's declared size: any bytes are taken as a frame. The reader must
// neither crash nor read outside the bytes (AddressSanitizer sees that), and a size it gives must
// be one a frame header can hold (16 bits each way).
#include "media/jpeg/jpeg_frame_size.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto frame = tolvi::media::ReadJpegFrameSize(data, size);
    if (frame && (frame->Width > 0xFFFF || frame->Height > 0xFFFF)) {
        std::fprintf(stderr, "finding: a size of %u x %u\n", frame->Width, frame->Height);
        std::abort();
    }
    return 0;
}
