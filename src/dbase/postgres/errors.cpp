#include "dbase/postgres/errors.h"

#include "dbase/engine_failures.h"
#include "dbase/postgres/ddl.h"

namespace quandrel::dbase::postgres {
namespace {

std::string field(const PGresult* result, int code) {
    const char* value = PQresultErrorField(result, code);
    return value ? value : "";
}

std::string withField(std::string_view subject, std::string_view fieldName) {
    if (fieldName.empty())
        return std::string(subject);
    return subject.empty() ? std::string(fieldName)
                           : std::string(subject) + "." + std::string(fieldName);
}

// The detail of a failure that the user cannot put right by changing a value: what the server
// said.
std::string withMessage(std::string_view subject, std::string_view message) {
    return subject.empty() ? std::string(message)
                           : std::string(subject) + ": " + std::string(message);
}

[[noreturn]] void raiseCheckFailure(const PGresult* result, const char* source,
                                    std::string_view subject,
                                    const std::vector<std::string>& fields) {
    if (auto constraint = parseConstraintName(field(result, PG_DIAG_CONSTRAINT_NAME), fields)) {
        failures::raise(failureOfConstraint(constraint->kind), source,
                        withField(subject, constraint->field));
    }
    failures::raise(failures::kValidationRule, source, subject);
}

bool inClass(const std::string& state, std::string_view cls) {
    return state.compare(0, cls.size(), cls) == 0;
}

}  // namespace

void raiseStatementFailure(const PGresult* result, const char* source, std::string_view subject,
                           const std::vector<std::string>& fields) {
    const std::string state = field(result, PG_DIAG_SQLSTATE);
    std::string message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    if (message.empty() && result)
        message = PQresultErrorMessage(result);
    if (state == "23514")
        raiseCheckFailure(result, source, subject, fields);
    if (state == "23502")
        failures::raise(failures::kFieldRequired, source,
                        withField(subject, field(result, PG_DIAG_COLUMN_NAME)));
    if (state == "23505")
        failures::raise(failures::kDuplicateValue, source, subject);
    if (state == "22001")
        failures::raise(failures::kFieldTooSmall, source, subject);
    if (state == "42P01")
        failures::raise(failures::kTableNotFound, source, subject);
    if (state == "42P07")
        failures::raise(failures::kTableExists, source, subject);
    if (state == "42701")
        failures::raise(failures::kDuplicateField, source, subject);
    if (state == "42710")
        failures::raise(failures::kObjectExists, source, subject);
    // Ended by the server for another's sake: the whole transaction again will do.
    if (state == "40P01" || state == "40001")
        throw failures::TransactionRetry(source, message);
    // Not had in time.
    if (state == "55P03")
        failures::raise(failures::kTableLocked, source);
    if (state == "42501" || state == "25006")
        failures::raise(failures::kReadOnly, source, withMessage(subject, message));
    // Values: a number out of range or not a number, text the encoding cannot hold.
    if (inClass(state, "22") || inClass(state, "23"))
        failures::raise(
            inClass(state, "22") ? failures::kDataTypeConversion : failures::kValidationRule,
            source, subject);
    // The session, the server's disks and resources, the server going down.
    if (state.empty() || inClass(state, "08") || inClass(state, "53") || inClass(state, "58") ||
        inClass(state, "57") || inClass(state, "XX")) {
        failures::raise(failures::kDiskOrNetwork, source, withMessage(subject, message));
    }
    failures::raise(failures::kInvalidArgument, source, withMessage(subject, message));
}

namespace {

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// What libpq's message of a session that could not be had or was lost says, as a failure
// number. libpq gives no SQLSTATE for a failed connection, so its message (and the server's
// within it) is read; a message in another language falls back to the server being out of
// reach, or to 3043 when the server answered and refused.
int32_t connectionFailureNumber(std::string_view text, bool wasConnected) {
    if (holds(text, "could not translate host name"))
        return failures::kHostUnknown;
    if (holds(text, "password authentication failed") || holds(text, "no password supplied") ||
        holds(text, "authentication failed for user") || holds(text, "pg_hba.conf") ||
        (holds(text, "role \"") && holds(text, "does not exist"))) {
        return failures::kLoginRefused;
    }
    if (holds(text, "database \"") && holds(text, "does not exist"))
        return failures::kDatabaseUnknown;
    // libpq names the server it tried when a connection attempt fails, also that of a session
    // had again after a loss; a session lost in use has no such words.
    const bool attempt = holds(text, "connection to server") && holds(text, "failed:");
    if (wasConnected && !attempt)
        return failures::kDatabaseLost;
    if (!holds(text, "FATAL:") || holds(text, "the database system is"))
        return failures::kServerUnreachable;
    return failures::kDiskOrNetwork;
}

}  // namespace

void raiseConnectionFailure(std::string_view message, const char* source, std::string_view subject,
                            bool wasConnected) {
    // libpq's message may take several lines; a failure's description is one.
    std::string text;
    bool blank = false;
    for (char c : message) {
        const bool space = c == '\n' || c == '\t' || c == ' ' || c == '\r';
        if (space && !text.empty())
            blank = true;
        if (space)
            continue;
        if (blank)
            text += ' ';
        blank = false;
        text += c;
    }
    failures::raise(connectionFailureNumber(text, wasConnected), source,
                    withMessage(subject, text));
}

}  // namespace quandrel::dbase::postgres
