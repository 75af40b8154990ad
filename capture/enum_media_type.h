#pragma once
// A list of media types, each a full copy (format block included), as a pin offers them.
#include <windows.h>
#include <strmif.h>

#include <string>
#include <vector>

#include "media_type.h"

namespace capture {

class TEnumMediaType {
public:
    // Empties the list, then copies in the media types pin's enumerator gives, in order.
    // A pin that gives no enumerator leaves the list empty.
    void LoadFromPin(IPin* pin);
    void Add(const AM_MEDIA_TYPE& type) { items_.emplace_back(type); }
    void Clear() { items_.clear(); }

    int Count() const { return static_cast<int>(items_.size()); }
    // Raise "List index out of bounds (%d)" outside the list.
    AM_MEDIA_TYPE* Items(int index);
    const AM_MEDIA_TYPE* Items(int index) const;
    std::wstring MediaDescription(int index) const;

private:
    void CheckIndex(int index) const;
    std::vector<TMediaType> items_;
};

}  // namespace capture
