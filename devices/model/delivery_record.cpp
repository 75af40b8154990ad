#include "tolvi_devices/delivery_record.h"

#include <cwchar>

#include "tolvi_devices/registration.h"

namespace tolvi::devices {

namespace {

std::wstring DeliveredKeyPath(const std::wstring& instance) {
    return StateKeyPath() + L"\\" + instance + L"\\" + kDeliveredKey;
}

}  // namespace

std::wstring FormatDelivered(const DeliveredUnits& units) {
    wchar_t text[96];
    swprintf(text, std::size(text), L"%llu %llu %llu %lld", static_cast<unsigned long long>(units.units),
             static_cast<unsigned long long>(units.first), static_cast<unsigned long long>(units.last),
             static_cast<long long>(units.end));
    return text;
}

std::optional<DeliveredUnits> ParseDelivered(const std::wstring& text) {
    unsigned long long count = 0, first = 0, last = 0;
    long long end = 0;
    if (swscanf(text.c_str(), L"%llu %llu %llu %lld", &count, &first, &last, &end) != 4) return std::nullopt;
    return DeliveredUnits{count, first, last, end};
}

std::optional<DeliveredUnits> ReadDelivered(const std::wstring& instance, const std::wstring& pin) {
    wchar_t value[96] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, DeliveredKeyPath(instance).c_str(), pin.c_str(), RRF_RT_REG_SZ, nullptr, value,
                     &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return ParseDelivered(value);
}

DeliveryRecordWriter::DeliveryRecordWriter(const std::wstring& instance, std::wstring pin) : pin_(std::move(pin)) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DeliveredKeyPath(instance).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    if (const auto last = ReadDelivered(instance, pin_)) {
        const std::wstring text = FormatDelivered(*last);
        RegSetValueExW(key_, (pin_ + kPreviousRunSuffix).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
}

DeliveryRecordWriter::~DeliveryRecordWriter() {
    if (key_) RegCloseKey(key_);
}

void DeliveryRecordWriter::Write(const DeliveredUnits& units) {
    if (!key_) return;  // a record that cannot be kept changes nothing of the stream
    const std::wstring text = FormatDelivered(units);
    RegSetValueExW(key_, pin_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace tolvi::devices
