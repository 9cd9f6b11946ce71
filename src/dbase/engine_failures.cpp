#include "dbase/engine_failures.h"

#include <utility>

#include "common/failure_numbers.h"

namespace quandrel::dbase::failures {

std::string describe(int32_t number) {
    switch (number) {
        case kUpdateWithoutAddNew:
            return "Bijwerken zonder AddNew: er is geen nieuwe record";
        case kDuplicateValue:
            return "De waarde komt al voor in een veld dat elke waarde maar eens toelaat";
        case kReadOnly:
            return "Kan niet bijwerken: de database of het object is alleen-lezen";
        case kInvalidName:
            return "De naam is niet geldig";
        case kInvalidFieldType:
            return "Ongeldig gegevenstype voor het veld";
        case kNoFieldDefined:
            return "Er is geen veld gedefinieerd: de tabel kan niet worden toegevoegd";
        case kValidationRule:
            return "De record voldoet niet aan een validatieregel van de tabel";
        default:
            return quandrel::failures::describe(number);
    }
}

namespace {

std::optional<FailureRecord>& outOfReach() {
    thread_local std::optional<FailureRecord> last;
    return last;
}

}  // namespace

void raise(int32_t number, const char* source, std::string_view detail) {
    std::string description = describe(number);
    if (!detail.empty()) {
        description += " (";
        description += detail;
        description += ")";
    }
    Failure failure(number, std::move(description), source);
    // The first is the cause; what follows it only fails for the same reason.
    if (meansOutOfReach(number) && !outOfReach())
        outOfReach() = failure.record();
    throw failure;
}

bool meansOutOfReach(int32_t number) {
    switch (number) {
        case kDatabaseUnknown:
        case kLoginRefused:
        case kServerUnreachable:
        case kHostUnknown:
        case kDatabaseLost:
        case kNotADatabase:
            return true;
        default:
            return false;
    }
}

const std::optional<FailureRecord>& lastOutOfReach() {
    return outOfReach();
}

void forgetOutOfReach() {
    outOfReach().reset();
}

TransactionRetry::TransactionRetry(const char* source, std::string_view why)
    : Failure(kTableLocked, describe(kTableLocked) + " (" + std::string(why) + ")", source) {}

namespace {

std::shared_ptr<const std::string>& innermostRowContext() {
    thread_local std::shared_ptr<const std::string> innermost;
    return innermost;
}

}  // namespace

RowContext::RowContext(std::string_view name)
    : outer_(std::exchange(innermostRowContext(), std::make_shared<const std::string>(name))) {}

RowContext::~RowContext() {
    innermostRowContext() = std::move(outer_);
}

const std::shared_ptr<const std::string>& RowContext::current() {
    return innermostRowContext();
}

}  // namespace quandrel::dbase::failures
