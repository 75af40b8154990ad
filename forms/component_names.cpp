#include "component_names.h"

#include "error.h"

namespace forms {

void ComponentNames::Add(const std::wstring& name, const void* component) {
    if (name.empty()) return;
    auto [entry, added] = names_.emplace(name, component);
    if (!added && entry->second != component) throw Error(L"A component named " + name + L" already exists");
}

void ComponentNames::Remove(const std::wstring& name, const void* component) {
    auto entry = names_.find(name);
    if (entry != names_.end() && entry->second == component) names_.erase(entry);
}

}  // namespace forms
