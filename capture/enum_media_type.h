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
    // Empties the list, then copies in the media types pin's enumerator gives, in order, at
    // most kMaxCount of them. A pin that gives no enumerator leaves the list empty.
    void LoadFromPin(IPin* pin);
    // The same from an enumerator: the list ends after kMaxCount types, so an enumerator that
    // never ends cannot hold the caller up.
    void LoadFrom(IEnumMediaTypes* types);
    // The last load stopped at kMaxCount while the enumerator had more.
    bool MoreNotListed() const { return moreNotListed_; }
    static constexpr int kMaxCount = 1024;
    void Add(const AM_MEDIA_TYPE& type) { items_.emplace_back(type); }
    void Clear() {
        items_.clear();
        moreNotListed_ = false;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    // Raise "List index out of bounds (%d)" outside the list.
    AM_MEDIA_TYPE* Items(int index);
    const AM_MEDIA_TYPE* Items(int index) const;
    std::wstring MediaDescription(int index) const;

private:
    void CheckIndex(int index) const;
    std::vector<TMediaType> items_;
    bool moreNotListed_ = false;
};

}  // namespace capture
