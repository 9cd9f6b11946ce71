/*
 * Loads Graphviz at run time and hands out its functions as one filled table of pointers.
 * graphvizLibrary guards the single load with a lock; load opens the library and has bind look up
 * each function by name, so a caller sees either the full table or an exception.
 */
#include "hosting/graphviz_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace quandrel::apps {
namespace {

// FunctionT comes from the member passed in, and nothing checks it against the symbol: the
// member's declaration must match the C function of that name.
template <typename FunctionT>
void bind(void* library, FunctionT& function, const char* name) {
    void* symbol = ::dlsym(library, name);
    if (!symbol) {
        throw std::runtime_error(std::string("Graphviz (" QUANDREL_GVC_SONAME ") mist ") + name +
                                 ": installeer Graphviz opnieuw");
    }
    function = reinterpret_cast<FunctionT>(symbol);
}

GraphvizLibrary load() {
    // The library's own dependencies (cgraph) are searched through its handle.
    void* library = ::dlopen(QUANDREL_GVC_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw std::runtime_error(std::string("Graphviz kan niet worden geladen (") + ::dlerror() +
                                 "): installeer Graphviz (" QUANDREL_GVC_SONAME ")");
    }
    // The handle is not closed after success, since the pointers are valid only while the library
    // stays loaded.
    GraphvizLibrary functions{};
    bind(library, functions.gvContext, "gvContext");
    bind(library, functions.agmemread, "agmemread");
    bind(library, functions.agclose, "agclose");
    bind(library, functions.gvLayout, "gvLayout");
    bind(library, functions.gvRenderData, "gvRenderData");
    bind(library, functions.gvFreeRenderData, "gvFreeRenderData");
    bind(library, functions.gvFreeLayout, "gvFreeLayout");
    return functions;
}

}  // namespace

const GraphvizLibrary& graphvizLibrary() {
    static std::mutex loading;
    static std::optional<GraphvizLibrary> loaded;
    const std::lock_guard<std::mutex> lock(loading);
    // When load throws, `loaded` stays empty and the next call tries again. Once filled it is not
    // assigned anew, so the reference handed out stays valid.
    if (!loaded)
        loaded = load();
    return *loaded;
}

}  // namespace quandrel::apps
