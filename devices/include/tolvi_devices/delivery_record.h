// What a virtual device's output pin delivered since its filter last started streaming, kept
// where a test or a benchmark in another process can read it while the device streams and
// after its process is gone (a process killed while recording included): the string value
//
//     HKCU\<StateKeyPath()>\<instance>\Delivered   <pin name> = "<units> <first> <last> <end>"
//
// units delivered, the numbers of the first and the last (a camera's frame number, the number
// its picture carries; a microphone's buffer number), and the stream time (100 ns) at which the
// last one ends. "0 0 0 0" once streaming started, before the first. A unit counts from the
// moment it is handed downstream (so a process killed while downstream held it up has it
// counted), and is taken back when downstream refused it. The extra unit a timed stop sends past its stop
// time (IAMStreamControl::StopAt with bSendExtra) is not counted: it is not part of the stream.
// When the pin starts streaming again, the record of its last run is kept beside as
// "<pin name> (previous run)" (a recording's, once the preview after it has started).
// A process whose environment names a record (TOLVI_DELIVERY_RECORD=floor) keeps its pins'
// records in the key `Delivered\<that name>` instead, so that two processes streaming from the
// same device at once (a benchmark's floor beside the program) each keep their own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tolvi::devices {

struct DeliveredUnits {
    std::uint64_t units = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::int64_t end = 0;  // stream time, 100 ns units
};

constexpr wchar_t kDeliveredKey[] = L"Delivered";
constexpr wchar_t kPreviousRunSuffix[] = L" (previous run)";
constexpr wchar_t kRecordNameVariable[] = L"TOLVI_DELIVERY_RECORD";

// The record this process's pins keep: the name its environment gives, empty for the device's own.
std::wstring ProcessRecordName();

// The record of the pin of the device at instance ("Tolvi Device 01"), the device's own or the
// one named record; none before the pin first streamed.
std::optional<DeliveredUnits> ReadDelivered(const std::wstring& instance, const std::wstring& pin,
                                            const std::wstring& record = {});

// "<units> <first> <last> <end>" and back.
std::wstring FormatDelivered(const DeliveredUnits& units);
std::optional<DeliveredUnits> ParseDelivered(const std::wstring& text);

// Keeps one pin's record, the key opened once: for the pin's streaming thread.
class DeliveryRecordWriter {
public:
    // Keeps the pin's last record (the device's own, or the one named record) as its previous run's.
    DeliveryRecordWriter(const std::wstring& instance, std::wstring pin,
                         const std::wstring& record = ProcessRecordName());
    ~DeliveryRecordWriter();
    DeliveryRecordWriter(const DeliveryRecordWriter&) = delete;
    DeliveryRecordWriter& operator=(const DeliveryRecordWriter&) = delete;

    void Write(const DeliveredUnits& units);

private:
    HKEY key_ = nullptr;
    std::wstring pin_;
};

}  // namespace tolvi::devices
