// The MP4 writer's sink over a file of the system (the AVI core's file, which both formats
// write through): each Append one write at the file's end, CutBack by moving its end, Flush by
// FlushFileBuffers.
#pragma once
#include <cstdint>
#include <string>

#include "media/avi/file.h"
#include "output_sink.h"

namespace tolvi::mp4 {

enum class FileCreation {
    CreateNew,  // fails (ERROR_FILE_EXISTS) where the file is there
    Truncate,   // an existing file is emptied, a missing one made
};

class FileSink : public OutputSink {
public:
    // Opens the file for writing, shared for reading (a player may look at it meanwhile).
    // Throws WriteError with the system's error code.
    FileSink(const std::wstring& path, FileCreation creation);
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Append(std::span<const std::uint8_t> bytes) override;
    bool CutBack(std::uint64_t size) noexcept override;
    void Flush() override;

private:
    avi::File file_;
    std::uint64_t end_ = 0;  // where the next Append writes
};

}  // namespace tolvi::mp4
