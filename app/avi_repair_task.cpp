#include "avi_repair_task.h"

#include <algorithm>
#include <new>

#include "forms/error.h"
#include "media/error.h"

namespace app {

namespace {

// The progress window follows the worker's count this often.
constexpr UINT kProgressIntervalMs = 100;

std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

AviRepairTask::AviRepairTask(std::wstring path, HWND owner, UINT endedMessage, int dpi)
    : path_(std::move(path)),
      owner_(owner),
      endedMessage_(endedMessage),
      progress_(owner, L"Repair Avi", L"Repairing " + FileNameOf(path_) + L"...", dpi) {
    progress_.OnCancel = [this] { Cancel(); };
    progressTick_.SetInterval(kProgressIntervalMs);
    progressTick_.OnTimer = [this] {
        progress_.SetFraction(double(done_.load()) / double(std::max<std::uint64_t>(1, total_.load())));
    };
    progressTick_.SetEnabled(true);
    worker_ = std::thread([this] { Work(); });
}

AviRepairTask::~AviRepairTask() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void AviRepairTask::BringToFront() const {
    if (progress_.Handle()) SetWindowPos(progress_.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void AviRepairTask::Work() noexcept {
    tolvi::avi::RepairControl control;
    control.cancel = &cancel_;
    control.progress = [this](std::uint64_t done, std::uint64_t total) {
        total_ = total;
        done_ = done;
    };
    try {
        outcome_.result = tolvi::avi::RepairAvi(path_, control);
    } catch (const tolvi::media::Error& error) {
        outcome_.error = error.Text();
    } catch (const std::bad_alloc&) {
        outcome_.error = L"Out of memory";
    } catch (const std::exception& error) {
        outcome_.error = forms::WidenUtf8(error.what());
    } catch (...) {
        outcome_.error = L"Unknown error";
    }
    ended_ = true;
    PostMessageW(owner_, endedMessage_, 0, 0);
}

AviRepairTask::Outcome AviRepairTask::Take() {
    if (worker_.joinable()) worker_.join();
    progressTick_.SetEnabled(false);
    return std::move(outcome_);
}

}  // namespace app
