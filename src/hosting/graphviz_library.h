// Graphviz's layout library, loaded when a diagram is first drawn rather than with every
// program: most commands never draw one, and the library with its dependencies costs each
// program's start-up its symbol look-ups.
#pragma once

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

namespace quandrel::apps {

// The functions of Graphviz that the diagram uses.
struct GraphvizLibrary {
    GVC_t* (*gvContext)();
    Agraph_t* (*agmemread)(const char*);
    int (*agclose)(Agraph_t*);
    int (*gvLayout)(GVC_t*, Agraph_t*, const char*);
    int (*gvRenderData)(GVC_t*, Agraph_t*, const char*, char**, unsigned int*);
    void (*gvFreeRenderData)(char*);
    int (*gvFreeLayout)(GVC_t*, Agraph_t*);
};

// The library, loaded at the first call and kept for the life of the process (Graphviz keeps
// global state). Throws std::runtime_error saying what to install when it cannot be loaded.
const GraphvizLibrary& graphvizLibrary();

}  // namespace quandrel::apps
