// The one table of failure numbers: the numbers hosts and logs already know, so each keeps its
// meaning, with the Dutch text every part of the component tells them with.
#pragma once

#include <cstdint>
#include <string>

namespace quandrel::failures {

inline constexpr int32_t kInvalidProcedureCall = 5;  // invalid argument
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscriptOutOfRange = 9;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kBadFileName = 52;  // bad file name or number
inline constexpr int32_t kFileNotFound = 53;
inline constexpr int32_t kFileAlreadyOpen = 55;
inline constexpr int32_t kFileAlreadyExists = 58;
inline constexpr int32_t kDiskFull = 61;
inline constexpr int32_t kTooManyFiles = 67;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kPathFileAccess = 75;
inline constexpr int32_t kPathNotFound = 76;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kObjectVariableNotSet = 91;
inline constexpr int32_t kInvalidUseOfNull = 94;
inline constexpr int32_t kArgumentNotOptional = 449;
inline constexpr int32_t kInvalidPropertyValue = 380;
inline constexpr int32_t kInvalidIndex = 381;
inline constexpr int32_t kNoSuchMember = 438;
inline constexpr int32_t kWrongArgumentCount = 450;
inline constexpr int32_t kPrinterError = 482;
inline constexpr int32_t kDialogCancelled = 32755;  // the common dialog's cancel error

// Database engine failures.
inline constexpr int32_t kNoTransaction = 3034;  // commit or rollback without a transaction
inline constexpr int32_t kDiskOrNetwork = 3043;  // disk or I/O failure
inline constexpr int32_t kObjectExists = 3012;   // relation (or other object) exists already
inline constexpr int32_t kTableExists = 3010;
inline constexpr int32_t kNoCurrentRecord = 3021;
inline constexpr int32_t kTableNotFound = 3078;
inline constexpr int32_t kFieldTooSmall = 3163;      // text longer than its field
inline constexpr int32_t kFieldNotUpdatable = 3164;  // e.g. an auto-increment field
inline constexpr int32_t kDuplicateField = 3191;     // field defined more than once
inline constexpr int32_t kOperationNotSupported = 3251;
inline constexpr int32_t kTableLocked = 3261;         // locked by another user
inline constexpr int32_t kExclusiveLock = 3262;       // cannot lock for exclusive use
inline constexpr int32_t kItemNotFound = 3265;        // item not in this collection
inline constexpr int32_t kFieldRequired = 3314;       // required field left null
inline constexpr int32_t kZeroLengthString = 3315;    // zero-length string refused
inline constexpr int32_t kObjectClosed = 3420;        // object invalid or no longer set
inline constexpr int32_t kDataTypeConversion = 3421;  // value does not convert to the field
inline constexpr int32_t kInvalidArgument = 3001;
inline constexpr int32_t kUpdateWithoutAddNew = 3020;
inline constexpr int32_t kDuplicateValue = 3022;  // a unique key would hold a value twice
inline constexpr int32_t kReadOnly = 3027;
inline constexpr int32_t kInvalidName = 3125;
inline constexpr int32_t kInvalidFieldType = 3259;
inline constexpr int32_t kNoFieldDefined = 3264;  // a table definition without fields
inline constexpr int32_t kValidationRule = 3317;  // a row refused by a rule of the table

// The database out of reach, each cause its own number so that the user knows what to put
// right; the engine's own detail follows the text. Every one of them stops a batch of files
// (meansOutOfReach below): the files after it would fail the same way.
inline constexpr int32_t kDatabaseUnknown = 3024;    // no database of that name on the server
inline constexpr int32_t kLoginRefused = 3029;       // wrong user name or password, login refused
inline constexpr int32_t kServerUnreachable = 3151;  // nothing answers at the host and port
inline constexpr int32_t kHostUnknown = 3152;        // the host name does not resolve
inline constexpr int32_t kDatabaseLost = 3153;       // the session or the file lost while in use
inline constexpr int32_t kNotADatabase = 3343;       // a file that is not a database of the engine

// The Dutch standard description of a number (a general text for unknown numbers).
std::string describe(int32_t number);

// Whether a failure of this number means the database is out of reach (the server or the
// session gone, the login refused, the file not a database): every later file would fail the
// same way, so a batch stops at the first. A full disk or a refused value is not among them.
bool meansOutOfReach(int32_t number);

}  // namespace quandrel::failures
