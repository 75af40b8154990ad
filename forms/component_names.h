#pragma once
// The names of a form's components: unique within the form, as the items made at run time
// rely on ("Video_sub_0", "Video_sub_1", ...).
#include <map>
#include <string>

namespace forms {

class ComponentNames {
public:
    // Raises "A component named <name> already exists" for a name in use.
    void Add(const std::wstring& name, const void* component);
    void Remove(const std::wstring& name, const void* component);
    bool Contains(const std::wstring& name) const { return names_.count(name) != 0; }

private:
    std::map<std::wstring, const void*> names_;
};

}  // namespace forms
