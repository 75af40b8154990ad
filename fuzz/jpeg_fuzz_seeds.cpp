// Writes the JPEG size reader's seed corpus into the folder given: frames of the virtual camera's
// own coder at a few sizes, so that the fuzzer starts from real frame headers.
#include "media/jpeg/row_reusing_jpeg_encoder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jpeg_fuzz_seeds <folder>\n");
        return 2;
    }
    const int sizes[][2] = {{16, 16}, {160, 120}, {641, 479}, {1920, 1080}};
    for (const auto& size : sizes) {
        const int width = size[0], height = size[1];
        const std::size_t stride = static_cast<std::size_t>(width) * 3;
        std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>((i / 3) * 7 % 251);
        tolvi::media::RowReusingJpegEncoder encoder(width, height);
        const std::vector<std::uint8_t> jpeg = encoder.Encode(picture.data(), stride);
        const std::string path =
            std::string(argv[1]) + "/frame-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
