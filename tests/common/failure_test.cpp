/*
 * Checks how failures are described, raised and put into words for the user. The list kTable
 * drives two sweeps: one over describe, which must know each number and give it a text no other
 * number has, and one over meansOutOfReach, which must hold for six numbers and no others. The
 * helper raised catches what raise throws and hands back its record, so source and description can
 * be compared as plain fields. The last test builds a record by hand and follows it through
 * subjectText and reasonText.
 */
#include "common/failure.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/failure_numbers.h"

namespace quandrel {
namespace {

using namespace quandrel::failures;

// Every number the table describes, the engines' own among them (the few that are raised only
// with a text of their own, such as the printer's 482, have none).
constexpr int32_t kTable[] = {kInvalidProcedureCall,  kOverflow,
                              kOutOfMemory,           kSubscriptOutOfRange,
                              kTypeMismatch,          kBadFileName,
                              kFileNotFound,          kFileAlreadyOpen,
                              kFileAlreadyExists,     kDiskFull,
                              kTooManyFiles,          kPermissionDenied,
                              kPathFileAccess,        kPathNotFound,
                              kObjectRequired,        kObjectVariableNotSet,
                              kInvalidUseOfNull,      kArgumentNotOptional,
                              kDialogCancelled,       kNoTransaction,
                              kDiskOrNetwork,         kObjectExists,
                              kTableExists,           kNoCurrentRecord,
                              kTableNotFound,         kFieldTooSmall,
                              kFieldNotUpdatable,     kDuplicateField,
                              kOperationNotSupported, kTableLocked,
                              kExclusiveLock,         kItemNotFound,
                              kFieldRequired,         kZeroLengthString,
                              kObjectClosed,          kDataTypeConversion,
                              kInvalidArgument,       kUpdateWithoutAddNew,
                              kDuplicateValue,        kReadOnly,
                              kInvalidName,           kInvalidFieldType,
                              kNoFieldDefined,        kValidationRule,
                              kDatabaseUnknown,       kLoginRefused,
                              kServerUnreachable,     kHostUnknown,
                              kDatabaseLost,          kNotADatabase};

// Returning normally counts as a test failure. ADD_FAILURE is used because FAIL returns from its
// function without a value and so does not compile in one that returns a record. The test then
// goes on with an empty record.
FailureRecord raised(int32_t number, std::string_view source, std::string_view detail) {
    try {
        raise(number, source, detail);
    } catch (const Failure& f) {
        return f.record();
    }
    ADD_FAILURE() << "raise returned";
    return {};
}

using FailureTableTest = ::testing::Test;

// A number missing from the descriptions gets the general text with the number behind it, as 12345
// does at the end. That word in a text therefore means that the number has no description.
TEST_F(FailureTableTest, EveryDescribedNumberHasATextOfItsOwn) {
    std::set<std::string> texts;
    for (const int32_t number : kTable) {
        const std::string text = describe(number);
        EXPECT_EQ(text.find("Toepassingsfout"), std::string::npos) << number;
        // insert gives false in second when the text is already in the set, so the later of two
        // numbers with one text is the one reported.
        EXPECT_TRUE(texts.insert(text).second) << number << " shares its text: " << text;
    }
    EXPECT_EQ(describe(12345), "Toepassingsfout 12345");
}

// The detail follows the description after a space, in parentheses. An empty detail leaves the
// description bare, without empty parentheses.
TEST_F(FailureTableTest, RaiseGivesTheTextOfItsNumberAndItsDetailInParentheses) {
    const FailureRecord withDetail = raised(kInvalidName, "DAO.Field", "'Po lis'");
    EXPECT_EQ(withDetail.number, kInvalidName);
    EXPECT_EQ(withDetail.source, "DAO.Field");
    EXPECT_EQ(withDetail.description, "De naam is niet geldig ('Po lis')");

    const FailureRecord plain = raised(kDiskFull, "Quandrel", {});
    EXPECT_EQ(plain.description, "Schijf vol");
    // With the number alone, raise fills in Quandrel as the source and the plain table text as the
    // description.
    try {
        raise(kOverflow);
    } catch (const Failure& f) {
        EXPECT_EQ(f.source(), "Quandrel");
        EXPECT_EQ(f.description(), describe(kOverflow));
    }
}

TEST_F(FailureTableTest, OnlyADatabaseOutOfReachStopsABatch) {
    // Comparing with contains tests both directions: the six must give true, and the other numbers
    // of kTable must give false.
    const std::set<int32_t> outOfReach = {kDatabaseUnknown, kLoginRefused, kServerUnreachable,
                                          kHostUnknown,     kDatabaseLost, kNotADatabase};
    for (const int32_t number : kTable)
        EXPECT_EQ(meansOutOfReach(number), outOfReach.contains(number)) << number;
}

// The subject is told by its known parts only, in a fixed order, the place only with a line.
TEST(FailureSubject, TheReasonLineTellsTheNumberTheDescriptionAndTheKnownSubject) {
    // The line break inside the description must come out as a single space, so that the reason
    // stays on one line. With no file, element, table, field or line known, the subject is empty
    // and reasonText adds no semicolon.
    FailureRecord record{
        3261, "DAO.Database", "Tabel Main is vergrendeld\r\ndoor een ander", {}, 0};
    EXPECT_EQ(subjectText(record), "");
    EXPECT_EQ(reasonText(record), "3261 - Tabel Main is vergrendeld door een ander");

    record.file = "/pad/ontvangen/a.xml";
    record.elementPath = "CONTRACT/Polis";
    record.table = "Polis";
    record.field = "Nr";
    record.line = 3;
    record.column = 14;
    EXPECT_EQ(subjectText(record),
              "bestand /pad/ontvangen/a.xml, element CONTRACT/Polis, tabel Polis, veld Nr, "
              "regel 3, kolom 14");
    // Passing false leaves out the file and keeps the other parts in their order.
    EXPECT_EQ(subjectText(record, false),
              "element CONTRACT/Polis, tabel Polis, veld Nr, regel 3, kolom 14");
    EXPECT_EQ(reasonText(record, false),
              "3261 - Tabel Main is vergrendeld door een ander; element CONTRACT/Polis, tabel "
              "Polis, veld Nr, regel 3, kolom 14");

    // Without a number: the description and the subject alone.
    const FailureRecord unnumbered{0, "StoreXML", "", {}, 0, "/a.xml", {}, "Main"};
    // Number 0 and an empty description leave no "0 - " in front and no separator before the
    // subject.
    EXPECT_EQ(reasonText(unnumbered), "bestand /a.xml, tabel Main");
    EXPECT_EQ(reasonText(unnumbered, false), "tabel Main");
}

}  // namespace
}  // namespace quandrel
