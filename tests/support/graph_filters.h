#pragma once
// What a test asks of a filter graph it did not build: whether it holds a filter of a class (the
// filters the graph or the builder add have names of their own) or under a name.
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <string>

namespace tolvi::test {

inline bool GraphHoldsClass(IGraphBuilder* graph, REFCLSID clsid) {
    Microsoft::WRL::ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(&filters))) return false;
    Microsoft::WRL::ComPtr<IBaseFilter> filter;
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        CLSID of{};
        filter->GetClassID(&of);
        if (of == clsid) return true;
    }
    return false;
}

inline bool GraphHoldsFilterNamed(IGraphBuilder* graph, const std::wstring& name) {
    Microsoft::WRL::ComPtr<IBaseFilter> filter;
    return graph && SUCCEEDED(graph->FindFilterByName(name.c_str(), &filter));
}

}  // namespace tolvi::test
