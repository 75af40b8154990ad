#include "file_writer.h"

#include <cstring>

namespace tolvi::standins {

// ---- input pin ----

FileWriterInput::FileWriterInput(FileWriter& writer) : InputPin(writer, L"in"), writer_(writer) {}

HRESULT FileWriterInput::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IStream || riid == IID_ISequentialStream)
        return filterkit::ReturnInterface(static_cast<IStream*>(this), ppv);
    return InputPin::QueryExtraInterface(riid, ppv);
}

HRESULT FileWriterInput::CheckMediaType(const AM_MEDIA_TYPE& mt) {
    return mt.majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FileWriterInput::OnReceive(IMediaSample* sample) {
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr)) return hr;  // without a start there is no offset to write at
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const long length = sample->GetActualDataLength();
    if (start < 0 || length < 0) return E_INVALIDARG;
    return writer_.WriteAt(std::uint64_t(start), data, ULONG(length));
}

HRESULT FileWriterInput::OnEndOfStream() {
    writer_.EndOfStream();
    return S_OK;
}

HRESULT FileWriterInput::OnBeginFlush() {
    writer_.Flushed();
    return S_OK;
}

HRESULT FileWriterInput::Read(void*, ULONG, ULONG*) { return E_NOTIMPL; }

HRESULT FileWriterInput::Write(const void* data, ULONG size, ULONG* written) {
    if (!data && size != 0) return STG_E_INVALIDPOINTER;
    return writer_.WriteAtPosition(data, size, written);
}

HRESULT FileWriterInput::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    std::uint64_t now = 0;
    const HRESULT hr = writer_.Seek(move.QuadPart, origin, now);
    if (SUCCEEDED(hr) && position) position->QuadPart = now;
    return hr;
}

HRESULT FileWriterInput::SetSize(ULARGE_INTEGER size) { return writer_.SetSize(size.QuadPart); }

HRESULT FileWriterInput::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT FileWriterInput::Commit(DWORD) { return writer_.Commit(); }

HRESULT FileWriterInput::Revert() { return E_NOTIMPL; }

HRESULT FileWriterInput::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileWriterInput::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

HRESULT FileWriterInput::Stat(STATSTG* stat, DWORD flags) {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = STATSTG{};
    std::uint64_t size = 0;
    const HRESULT hr = writer_.Size(size);
    if (FAILED(hr)) return hr;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size;
    stat->grfMode = STGM_WRITE;
    if (!(flags & STATFLAG_NONAME)) {
        const std::wstring name = writer_.FileName();
        const size_t bytes = (name.size() + 1) * sizeof(wchar_t);
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!stat->pwcsName) return E_OUTOFMEMORY;
        std::memcpy(stat->pwcsName, name.c_str(), bytes);
    }
    return S_OK;
}

HRESULT FileWriterInput::Clone(IStream**) { return E_NOTIMPL; }

// ---- the filter ----

FileWriter::FileWriter() : Filter(CLSID_FileWriter) { AddPin(std::make_unique<FileWriterInput>(*this)); }

FileWriter::~FileWriter() = default;

HRESULT FileWriter::QueryExtraInterface(REFIID riid, void** ppv) {
    if (riid == IID_IFileSinkFilter || riid == IID_IFileSinkFilter2)
        return filterkit::ReturnInterface(static_cast<IFileSinkFilter2*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return filterkit::ReturnInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return Filter::QueryExtraInterface(riid, ppv);
}

HRESULT FileWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* mt) {
    if (!name) return E_POINTER;
    std::lock_guard lock(StateLock());
    if (State() != State_Stopped) return VFW_E_NOT_STOPPED;
    name_ = name;
    name_type_ = mt ? filterkit::MediaType(*mt) : filterkit::MediaType();
    return S_OK;
}

HRESULT FileWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt) {
    if (!name) return E_POINTER;
    std::lock_guard lock(StateLock());
    *name = nullptr;
    if (mt) *mt = AM_MEDIA_TYPE{};
    if (name_.empty()) return S_OK;
    const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name) return E_OUTOFMEMORY;
    std::memcpy(*name, name_.c_str(), bytes);
    if (mt) return name_type_.CopyTo(mt);
    return S_OK;
}

HRESULT FileWriter::SetMode(DWORD flags) {
    if (flags & ~DWORD(AM_FILE_OVERWRITE)) return E_INVALIDARG;
    std::lock_guard lock(StateLock());
    mode_ = flags;
    return S_OK;
}

HRESULT FileWriter::GetMode(DWORD* flags) {
    if (!flags) return E_POINTER;
    *flags = mode_;
    return S_OK;
}

ULONG FileWriter::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

std::wstring FileWriter::FileName() {
    std::lock_guard lock(StateLock());
    return name_;
}

HRESULT FileWriter::OnPause(FILTER_STATE previous) {
    if (previous != State_Stopped) return S_OK;
    std::lock_guard lock(file_lock_);
    position_ = 0;
    reported_ = false;
    open_result_ = name_.empty() ? HRESULT_FROM_WIN32(ERROR_INVALID_NAME)
                                 : file_.Open(name_, (mode_ & AM_FILE_OVERWRITE) ? avi::File::Mode::Replace
                                                                                 : avi::File::Mode::WriteOver);
    // A file that cannot be opened is a streaming error, like a write that fails: a graph
    // whose Pause fails half-way is left with some filters paused (Wine's cannot be stopped).
    Report(open_result_);
    return S_OK;
}

// Whatever writes through this pin finishes its file when it stops (a multiplexer writes its
// index then); the graph may stop this filter first, so the writer stops it before closing.
void FileWriter::StopUpstream() {
    auto* input = PinAt(0);
    if (!input || !input->Peer()) return;
    PIN_INFO info{};
    if (FAILED(input->Peer()->QueryPinInfo(&info)) || !info.pFilter) return;
    filterkit::ComPtr<IBaseFilter> upstream = info.pFilter;
    info.pFilter->Release();  // the reference QueryPinInfo gave; upstream holds its own
    FILTER_STATE state = State_Stopped;
    if (SUCCEEDED(upstream->GetState(0, &state)) && state != State_Stopped) upstream->Stop();
}

void FileWriter::EndOfStream() {
    std::lock_guard lock(complete_lock_);
    at_end_ = true;
    if (State() != State_Running || complete_sent_) return;
    complete_sent_ = true;
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

void FileWriter::Flushed() {
    std::lock_guard lock(complete_lock_);
    at_end_ = false;
    complete_sent_ = false;
}

// A stream that ended while paused completes when the graph runs.
HRESULT FileWriter::OnRun(REFERENCE_TIME) {
    std::lock_guard lock(complete_lock_);
    if (at_end_ && !complete_sent_) {
        complete_sent_ = true;
        NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    }
    return S_OK;
}

HRESULT FileWriter::OnStop() {
    {
        std::lock_guard lock(complete_lock_);
        at_end_ = false;
        complete_sent_ = false;
    }
    StopUpstream();
    std::lock_guard lock(file_lock_);
    file_.Close();
    return S_OK;
}

HRESULT FileWriter::Report(HRESULT hr) {
    if (FAILED(hr) && !reported_) {
        reported_ = true;
        NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}

HRESULT FileWriter::WriteAt(std::uint64_t offset, const void* data, ULONG size) {
    std::lock_guard lock(file_lock_);
    if (!file_.IsOpen()) return FAILED(open_result_) ? open_result_ : VFW_E_WRONG_STATE;
    return Report(file_.WriteAt(offset, {static_cast<const std::uint8_t*>(data), size}));
}

HRESULT FileWriter::WriteAtPosition(const void* data, ULONG size, ULONG* written) {
    std::lock_guard lock(file_lock_);
    if (written) *written = 0;
    if (!file_.IsOpen()) return FAILED(open_result_) ? open_result_ : E_UNEXPECTED;
    const HRESULT hr = Report(file_.WriteAt(position_, {static_cast<const std::uint8_t*>(data), size}));
    if (FAILED(hr)) return hr;
    position_ += size;
    if (written) *written = size;
    return S_OK;
}

HRESULT FileWriter::Seek(LONGLONG move, DWORD origin, std::uint64_t& position) {
    std::lock_guard lock(file_lock_);
    if (!file_.IsOpen()) return E_UNEXPECTED;
    LONGLONG base = 0;
    if (origin == STREAM_SEEK_CUR) {
        base = LONGLONG(position_);
    } else if (origin == STREAM_SEEK_END) {
        std::uint64_t size = 0;
        const HRESULT hr = file_.Size(size);
        if (FAILED(hr)) return hr;
        base = LONGLONG(size);
    } else if (origin != STREAM_SEEK_SET) {
        return STG_E_INVALIDFUNCTION;
    }
    if (base + move < 0) return STG_E_INVALIDFUNCTION;
    position_ = std::uint64_t(base + move);
    position = position_;
    return S_OK;
}

HRESULT FileWriter::SetSize(std::uint64_t size) {
    std::lock_guard lock(file_lock_);
    if (!file_.IsOpen()) return E_UNEXPECTED;
    return Report(file_.SetSize(size));
}

HRESULT FileWriter::Commit() {
    std::lock_guard lock(file_lock_);
    if (!file_.IsOpen()) return E_UNEXPECTED;
    return Report(file_.Flush());
}

HRESULT FileWriter::Size(std::uint64_t& size) {
    std::lock_guard lock(file_lock_);
    if (!file_.IsOpen()) return E_UNEXPECTED;
    return file_.Size(size);
}

HRESULT CreateFileWriter(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto writer = filterkit::MakeComObject<FileWriter>();
    if (!writer) return E_OUTOFMEMORY;
    return writer->QueryInterface(riid, ppv);
}

}  // namespace tolvi::standins
