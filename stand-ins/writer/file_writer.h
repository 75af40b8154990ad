// The file writer: one input pin taking MEDIATYPE_Stream, either as samples (a sample's
// start time is its byte offset) or through the pin's IStream; the file is opened at Pause
// and closed at Stop. A write that fails (or a file that cannot be opened) fails the call
// and aborts the graph's stream (EC_ERRORABORT, once a run). End of stream gives
// EC_COMPLETE once the graph runs, as a renderer's does.
#pragma once
#include "media/avi/file.h"

#include "filterkit/filter.h"
#include "filterkit/input_pin.h"

#include <mutex>
#include <string>

namespace tolvi::standins {

class FileWriter;

class FileWriterInput : public filterkit::InputPin, public IStream {
public:
    explicit FileWriterInput(FileWriter& writer);
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::InputPin)

    // ISequentialStream / IStream: writes at the current position of the open file.
    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG size, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override;

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;
    HRESULT OnReceive(IMediaSample* sample) override;
    HRESULT OnEndOfStream() override;
    HRESULT OnBeginFlush() override;

private:
    FileWriter& writer_;
};

class FileWriter : public filterkit::Filter, public IFileSinkFilter2, public IAMFilterMiscFlags {
public:
    FileWriter();
    ~FileWriter() override;
    FILTERKIT_FORWARD_IUNKNOWN(filterkit::Filter)

    // IFileSinkFilter / IFileSinkFilter2
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) override;
    HRESULT STDMETHODCALLTYPE SetMode(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetMode(DWORD* flags) override;
    // IAMFilterMiscFlags: the writer is where the stream ends.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    // The pin's writes; `position` is the IStream's position, moved past what was written.
    HRESULT WriteAt(std::uint64_t offset, const void* data, ULONG size);
    HRESULT WriteAtPosition(const void* data, ULONG size, ULONG* written);
    HRESULT Seek(LONGLONG move, DWORD origin, std::uint64_t& position);
    HRESULT SetSize(std::uint64_t size);
    HRESULT Commit();
    HRESULT Size(std::uint64_t& size);
    std::wstring FileName();
    // End of stream reached the pin: EC_COMPLETE now if running, else once the graph runs.
    void EndOfStream();
    void Flushed();

protected:
    HRESULT QueryExtraInterface(REFIID riid, void** ppv) override;
    HRESULT OnPause(FILTER_STATE previous) override;
    HRESULT OnRun(REFERENCE_TIME start) override;
    HRESULT OnStop() override;

private:
    HRESULT Report(HRESULT hr);
    void StopUpstream();

    std::mutex file_lock_;
    avi::File file_;
    std::wstring name_;
    filterkit::MediaType name_type_;
    DWORD mode_ = 0;
    std::uint64_t position_ = 0;
    bool reported_ = false;
    HRESULT open_result_ = S_OK;
    std::mutex complete_lock_;
    bool at_end_ = false;  // end of stream reached the pin
    bool complete_sent_ = false;
};

HRESULT CreateFileWriter(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace tolvi::standins
