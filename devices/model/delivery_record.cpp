#include "tolvi_devices/delivery_record.h"

#include <cerrno>
#include <cwchar>
#include <iterator>
#include <type_traits>

#include "tolvi_devices/registration.h"

namespace tolvi::devices {

namespace {

std::wstring DeliveredKeyPath(const std::wstring& instance, const std::wstring& record) {
    std::wstring path = StateKeyPath() + L"\\" + instance + L"\\" + kDeliveredKey;
    if (!record.empty()) path += L"\\" + record;
    return path;
}

}  // namespace

std::wstring FormatDelivered(const DeliveredUnits& units) {
    // Composed by hand: the C runtime's printf family does not read 64-bit numbers everywhere.
    return std::to_wstring(units.units) + L" " + std::to_wstring(units.first) + L" " + std::to_wstring(units.last) +
           L" " + std::to_wstring(units.end);
}

std::optional<DeliveredUnits> ParseDelivered(const std::wstring& text) {
    DeliveredUnits units;
    const wchar_t* at = text.c_str();
    wchar_t* after = nullptr;
    const auto number = [&](auto& field, bool is_signed) {
        errno = 0;
        if (is_signed)
            field = static_cast<std::remove_reference_t<decltype(field)>>(std::wcstoll(at, &after, 10));
        else
            field = static_cast<std::remove_reference_t<decltype(field)>>(std::wcstoull(at, &after, 10));
        const bool ok = after != at && errno == 0;
        at = after;
        return ok;
    };
    if (!number(units.units, false) || !number(units.first, false) || !number(units.last, false) ||
        !number(units.end, true) || *at != L'\0')
        return std::nullopt;
    return units;
}

std::wstring ProcessRecordName() {
    wchar_t name[64] = {};
    const DWORD length = GetEnvironmentVariableW(kRecordNameVariable, name, static_cast<DWORD>(std::size(name)));
    return length > 0 && length < std::size(name) ? std::wstring(name, length) : std::wstring();
}

std::optional<DeliveredUnits> ReadDelivered(const std::wstring& instance, const std::wstring& pin,
                                            const std::wstring& record) {
    wchar_t value[96] = {};
    DWORD bytes = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, DeliveredKeyPath(instance, record).c_str(), pin.c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return ParseDelivered(value);
}

DeliveryRecordWriter::DeliveryRecordWriter(const std::wstring& instance, std::wstring pin, const std::wstring& record)
    : pin_(std::move(pin)) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DeliveredKeyPath(instance, record).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
        key_ = nullptr;
        return;
    }
    if (const auto last = ReadDelivered(instance, pin_, record)) {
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
