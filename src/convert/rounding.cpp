/*
 * Rounds by adding half a unit of the last decimal, scaling, taking the floor and scaling back,
 * with both constants picked from a table by the number of decimals.
 */
#include "convert/rounding.h"

#include <cmath>
#include <iterator>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "platform/message_box.h"

namespace quandrel::convert {
namespace {

struct Step {
    double halfUnit;
    double scale;  // 1 for whole numbers: multiplying and dividing by 1 is exact
};

// Indexed by the number of decimals.
constexpr Step kSteps[] = {{0.5, 1}, {0.05, 10}, {0.005, 100}, {0.0005, 1000}, {0.00005, 10000}};

}  // namespace

Variant Round(Variant& bedrag, Variant& decimalen) {
    const double wanted = decimalen.toDouble();
    // Negated as a whole so that NaN is refused too, before it could become an index.
    if (!(wanted >= 0 && wanted < double(std::size(kSteps)) && wanted == std::floor(wanted))) {
        platform::messageBox("Afronden niet mogelijk", platform::box::kOk, std::nullopt);
        return bedrag;
    }
    const Step& step = kSteps[static_cast<size_t>(wanted)];
    const double scaled = (bedrag.toDouble() + step.halfUnit) * step.scale;
    // A finite amount can still overflow when scaled.
    if (!std::isfinite(scaled))
        raise(failures::kOverflow);
    return Variant(std::floor(scaled) / step.scale);
}

}  // namespace quandrel::convert
