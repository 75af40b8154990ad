#pragma once
// GDI objects owned and selected for a scope: the object is put back out of the device context
// and deleted when the scope ends.
#include <windows.h>

namespace forms {

// Selects an object into a device context and puts the one it replaced back at the end.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() { SelectObject(dc_, old_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Owns a GDI object; declared before the SelectedObject that selects it, so it is deleted
// only after it has been deselected.
class OwnedObject {
public:
    explicit OwnedObject(HGDIOBJ object = nullptr) : object_(object) {}
    ~OwnedObject() { Reset(); }
    OwnedObject(const OwnedObject&) = delete;
    OwnedObject& operator=(const OwnedObject&) = delete;
    HGDIOBJ Get() const { return object_; }
    // Deletes the object held and holds this one instead.
    void Reset(HGDIOBJ object = nullptr) {
        if (object_) DeleteObject(object_);
        object_ = object;
    }

private:
    HGDIOBJ object_;
};

}  // namespace forms
