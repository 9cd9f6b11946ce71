// Walks with the element extraction: one level of a head element's content, and the whole tree
// below it as the element store walks it (every level cut out of its parent's content).
#include <benchmark/benchmark.h>

#include "common/variant.h"
#include "sample_text.h"
#include "xmlimport/get_xml.h"
#include "xmlimport/import_failure.h"

namespace {

using namespace quandrel;

constexpr int kLeaves = 8;

void NextElementLevel(benchmark::State& state) {
    const std::string text = bench::headContent(static_cast<int>(state.range(0)), kLeaves);
    for (auto _ : state) {
        size_t found = 0;
        for (auto element = xmlimport::nextElement(text, 0); element;
             element = xmlimport::nextElement(text, element->end))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(NextElementLevel)->Arg(100)->Arg(10000);

void CutElementLevel(benchmark::State& state) {
    const std::string text = bench::headContent(static_cast<int>(state.range(0)), kLeaves);
    xmlimport::XMLFout() = false;
    for (auto _ : state) {
        size_t found = 0;
        for (auto element = xmlimport::cutElement(text, 0); element;
             element = xmlimport::cutElement(text, element->end))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(CutElementLevel)->Arg(100)->Arg(10000);

// Every element of the tree, each level walked in its parent's content, as StoreXML does.
size_t walkTree(std::string_view text, xmlimport::EndTagFinder* endTags) {
    size_t elements = 0;
    for (auto element = xmlimport::nextElement(text, 0, endTags); element;
         element = xmlimport::nextElement(text, element->end, endTags)) {
        ++elements;
        if (element->content && element->content->find("</") != std::string_view::npos)
            elements += walkTree(*element->content, endTags);
    }
    return elements;
}

// Records that are chains of `depth` nested records: 2,000 records in all whatever the depth,
// so that the time per record shows how the walk grows with depth. Scanning for end tags, as
// GetXML does, every level rescans the levels below it.
void WalkTreeByDepth(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const std::string text = bench::headContent(2000 / depth, kLeaves, depth);
    for (auto _ : state)
        benchmark::DoNotOptimize(walkTree(text, nullptr));
    state.SetItemsProcessed(state.iterations() * (2000 / depth) * depth);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(WalkTreeByDepth)->Arg(1)->Arg(10)->Arg(50);

// The same walk with the end tag finder the store uses, its index included.
void WalkIndexedTreeByDepth(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const std::string text = bench::headContent(2000 / depth, kLeaves, depth);
    for (auto _ : state) {
        xmlimport::EndTagFinder endTags(text);
        benchmark::DoNotOptimize(walkTree(text, &endTags));
    }
    state.SetItemsProcessed(state.iterations() * (2000 / depth) * depth);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(WalkIndexedTreeByDepth)->Arg(1)->Arg(10)->Arg(50);

// The loosely typed form with character positions, as a host calls it.
void GetXMLLevel(benchmark::State& state) {
    const Variant text(bench::headContent(static_cast<int>(state.range(0)), kLeaves));
    xmlimport::XMLFout() = false;
    for (auto _ : state) {
        Variant tag;
        Variant pos = int32_t(0);
        size_t found = 0;
        for (xmlimport::GetXML(text, tag, pos); pos.toLong() != 0;
             xmlimport::GetXML(text, tag, pos))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GetXMLLevel)->Arg(100)->Arg(1000);

}  // namespace
