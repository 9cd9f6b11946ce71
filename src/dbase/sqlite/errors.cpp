/*
 * Sorts SQLite's result codes into engine failures, from the precise to the general. Refused
 * values are recognised first by their full extended code; what is left is reduced to its primary
 * code in the low eight bits. Where one code covers several mistakes, the message text decides, so
 * the wording of SQLite's messages matters here. Every path ends in a raise, which is why the
 * cases need no break after it.
 */
#include "dbase/sqlite/errors.h"

#include <sqlite3.h>

#include <string>

#include "dbase/engine_failures.h"
#include "dbase/sqlite/ddl.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr std::string_view kCheckFailed = "CHECK constraint failed: ";

std::string withField(std::string_view subject, std::string_view field) {
    return subject.empty() ? std::string(field) : std::string(subject) + "." + std::string(field);
}

[[noreturn]] void raiseCheckFailure(std::string_view message, const char* source,
                                    std::string_view subject) {
    // "CHECK constraint failed: Naam: size" leaves "Naam: size", which parses into the field Naam
    // and its kind; with the subject T the failure then names "T.Naam". A constraint whose name
    // does not parse falls through to the general validation failure, on the subject alone.
    if (message.substr(0, kCheckFailed.size()) == kCheckFailed) {
        if (auto constraint = parseConstraintName(message.substr(kCheckFailed.size()))) {
            failures::raise(failureOfConstraint(constraint->kind), source,
                            withField(subject, constraint->field));
        }
    }
    failures::raise(failures::kValidationRule, source, subject);
}

// The detail of a failure that the user cannot put right by changing a value: what SQLite said.
std::string withMessage(std::string_view subject, std::string_view message) {
    return subject.empty() ? std::string(message)
                           : std::string(subject) + ": " + std::string(message);
}

}  // namespace

void raiseSqliteFailure(int rc, std::string_view message, const char* source,
                        std::string_view subject) {
    // These cases compare the whole extended code, so they match only on a connection that reports
    // extended codes.
    switch (rc) {
        case SQLITE_CONSTRAINT_CHECK:
            raiseCheckFailure(message, source, subject);
        case SQLITE_CONSTRAINT_NOTNULL:
            failures::raise(failures::kFieldRequired, source, subject);
        case SQLITE_CONSTRAINT_DATATYPE:
            failures::raise(failures::kDataTypeConversion, source, subject);
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID:
            failures::raise(failures::kDuplicateValue, source, subject);
        default:
            break;
    }
    // SQLITE_CONSTRAINT_CHECK is 275, or 19 + 256, and 275 & 0xFF gives 19, SQLITE_CONSTRAINT.
    // Variants without a case of their own, such as SQLITE_BUSY_SNAPSHOT (517, giving 5), are thus
    // treated as their primary code.
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
            failures::raise(failures::kTableLocked, source);
        case SQLITE_LOCKED:
            failures::raise(failures::kExclusiveLock, source);
        case SQLITE_CONSTRAINT:
            failures::raise(failures::kValidationRule, source, subject);
        case SQLITE_READONLY:
            // The file was moved or removed under the open connection.
            if (rc == SQLITE_READONLY_DBMOVED)
                failures::raise(failures::kDatabaseLost, source, withMessage(subject, message));
            failures::raise(failures::kReadOnly, source, withMessage(subject, message));
        case SQLITE_PERM:
        case SQLITE_AUTH:
            failures::raise(failures::kReadOnly, source, withMessage(subject, message));
        case SQLITE_NOMEM:
            failures::raise(failures::kOutOfMemory, source);
        case SQLITE_NOTADB:
            failures::raise(failures::kNotADatabase, source, withMessage(subject, message));
        // SQLite's own limit on the length of a text, apart from the size rule of a field.
        case SQLITE_TOOBIG:
            failures::raise(failures::kFieldTooSmall, source, subject);
        case SQLITE_ERROR:
            // SQLITE_ERROR stands for nearly any mistake in a statement, so the message must tell
            // them apart. The numbers 14 and 21 are the lengths of the texts compared.
            if (message.substr(0, 14) == "no such table:")
                failures::raise(failures::kTableNotFound, source, subject);
            if (message.substr(0, 21) == "duplicate column name")
                failures::raise(failures::kDuplicateField, source, subject);
            if (message.find("already exists") != std::string_view::npos)
                failures::raise(failures::kTableExists, source, subject);
            failures::raise(failures::kInvalidArgument, source, withMessage(subject, message));
        case SQLITE_MISUSE:
        case SQLITE_RANGE:
            failures::raise(failures::kInvalidArgument, source, withMessage(subject, message));
        case SQLITE_IOERR:
            if (rc == SQLITE_IOERR_NOMEM)
                failures::raise(failures::kOutOfMemory, source);
            // The file no longer answers reads and writes: a network share gone, a disk failing.
            failures::raise(failures::kDatabaseLost, source, withMessage(subject, message));
        default:
            // A full disk, a damaged file, a file that cannot be opened.
            failures::raise(failures::kDiskOrNetwork, source, withMessage(subject, message));
    }
}

}  // namespace quandrel::dbase::sqlite
