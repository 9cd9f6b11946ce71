// One document in every encoding a file may come in stores the same: tables, fields, relations,
// rows, log lines and boxes, with names and values beyond ASCII. Windows-1252 and UTF-8 files
// are walked as their bytes came and decoded a name or value at a time; UTF-16 ones are walked
// as their UTF-8, made a piece at a time, also where a piece ends between a pair's halves.
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "common/failure_numbers.h"
#include "messages/alg.h"
#include "support/import_fixture.h"
#include "xmlimport/import_failure.h"
#include "xmlimport/utf16_text.h"

namespace quandrel::testing {
namespace {

const std::u16string kBody =
    u"\r\n<BERICHT><CONTRACT>"
    u"<Caf\u00E9><Stra\u00DFe>Dorpsweg \u20AC1</Stra\u00DFe><Naam>\u00C9lise \u201C\u00D8\u201D"
    u"</Naam><R\u00F4le><Omschrijving>Hoofd\u2014\u00E9\u00E9n</Omschrijving></R\u00F4le>"
    u"</Caf\u00E9>"
    u"<Caf\u00E9><Stra\u00DFe>\u0160\u0178\u017D</Stra\u00DFe><R\u00F4le><Omschrijving>\u00FC"
    u"</Omschrijving></R\u00F4le><R\u00F4le/></Caf\u00E9>"
    u"</CONTRACT></BERICHT>\r\n";

std::string utf8Of(std::u16string_view text) {
    return *codepage::utf16ToUtf8(utf16File(text, false).substr(2), false);
}

std::string windows1252Of(std::u16string_view text) {
    bool lossless = false;
    std::string bytes = codepage::utf8ToCp1252(utf8Of(text), &lossless);
    EXPECT_TRUE(lossless);
    return bytes;
}

struct Encoded {
    const char* name;
    std::string bytes;
};

// `body` after the declaration, in each encoding.
std::vector<Encoded> everyEncodingOf(const std::u16string& body) {
    return {
        {"windows-1252", windows1252Of(u"<?xml version=\"1.0\"?>" + body)},
        {"declared-utf8", utf8Of(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body)},
        {"marked-utf8", "\xEF\xBB\xBF" + utf8Of(u"<?xml version=\"1.0\"?>" + body)},
        // Not valid UTF-8: Windows-1252 after all, its declaration notwithstanding.
        {"misdeclared", windows1252Of(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body)},
        {"utf16le", utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, false)},
        {"utf16be", utf16File(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, true)},
    };
}

using Encodings = EngineImportTest;

TEST_P(Encodings, OneDocumentStoresTheSameInEveryEncoding) {
    const std::string cafe = utf8Of(u"Caf\u00E9");
    const std::string role = utf8Of(u"R\u00F4le");
    const std::string firstLog = "Toevoegen relatie 'CONTRACT" + cafe + "' tussen CONTRACT en " +
                                 cafe + "\r\nToevoegen relatie '" + cafe + role + "' tussen " +
                                 cafe + " en " + role + "\r\n";
    const std::string relationFound =
        "Toevoegen relatie '" + cafe + role + "' is niet uitgevoerd. Relatie bestaat reeds\r\n";
    Rows cafes;
    Rows roles;
    int file = 0;
    for (const Encoded& encoded : everyEncodingOf(kBody)) {
        SCOPED_TRACE(encoded.name);
        const std::string path = receive(std::string(encoded.name) + ".xml", encoded.bytes);
        expectStored(path);
        const std::size_t logged = messages::alg().log().text().size();
        ASSERT_TRUE(lees(path));
        EXPECT_EQ(readFile(processedPathOf(std::string(encoded.name) + ".xml")), encoded.bytes);
        // The first file makes the relations, the second Rôle of a file finds its own.
        EXPECT_EQ(messages::alg().log().text().substr(logged),
                  file == 0 ? firstLog + relationFound : relationFound + relationFound);
        ++file;
        const std::string owner = std::to_string(file);
        const std::string first = std::to_string(2 * file - 1);
        const std::string second = std::to_string(2 * file);
        cafes.push_back({first, owner, cafe, "CONTRACT", utf8Of(u"Dorpsweg \u20AC1"),
                         utf8Of(u"\u00C9lise \u201C\u00D8\u201D")});
        cafes.push_back({second, owner, cafe, "CONTRACT", utf8Of(u"\u0160\u0178\u017D"), "NULL"});
        roles.push_back({first, first, role, cafe, utf8Of(u"Hoofd\u2014\u00E9\u00E9n")});
        roles.push_back({second, second, role, cafe, utf8Of(u"\u00FC")});
    }
    EXPECT_EQ(table(cafe), cafes);
    EXPECT_EQ(table(role), roles);
    EXPECT_EQ(columns(cafe),
              (std::vector<std::string>{"Id", "Id_Owner", "ElemType", "ElemType_Owner",
                                        utf8Of(u"Stra\u00DFe"), "Naam"}));
    EXPECT_EQ(database.database->RelationCount(), 2);
}

// The names in a failure's box are the database's text too.
TEST_P(Encodings, FailuresNameTheirElementsAsTheTextSpellsThem) {
    const struct {
        const char* what;
        std::u16string body;
        std::string prompt;
        std::string title;
    } cases[] = {
        {"a record without its end tag", u"<B><CONTRACT><Caf\u00E9><Naam>x</Naam></CONTRACT></B>",
         "5 - " + failures::describe(5), "GetXML: Foutje " + utf8Of(u"Caf\u00E9")},
        {"a nested child without its end tag",
         u"<B><CONTRACT><Caf\u00E9><R\u00F4le>x</Caf\u00E9></CONTRACT></B>",
         "5 - " + failures::describe(5), "GetXML: Foutje " + utf8Of(u"R\u00F4le")},
        {"a top element without its end tag", u"<B\u00E9><CONTRACT></CONTRACT>",
         "5 - " + failures::describe(5), "GetXML: Foutje " + utf8Of(u"B\u00E9")},
        {"an empty leaf of a record",
         u"<B><CONTRACT><Caf\u00E9><Stra\u00DFe></Stra\u00DFe></Caf\u00E9></CONTRACT></B>",
         "3315 - " + failures::describe(3315) + " (" + utf8Of(u"Caf\u00E9.Stra\u00DFe") + ")",
         "StoreXML: Foutje CONTRACT "},
        {"an empty leaf of a nested child",
         u"<B><CONTRACT><Caf\u00E9><N>1</N><R\u00F4le><\u00C9\u00E9n></\u00C9\u00E9n>"
         u"</R\u00F4le></Caf\u00E9></CONTRACT></B>",
         "3315 - " + failures::describe(3315) + " (" + utf8Of(u"R\u00F4le.\u00C9\u00E9n") + ")",
         "StoreXML: Foutje " + utf8Of(u"R\u00F4le") + " "},
    };
    for (const auto& c : cases) {
        for (const Encoded& encoded : everyEncodingOf(c.body)) {
            SCOPED_TRACE(std::string(c.what) + ", " + encoded.name);
            const std::string path = receive(std::string(encoded.name) + ".xml", encoded.bytes);
            boxes().expect(c.prompt, 0, c.title);
            expectAbandoned();
            EXPECT_FALSE(lees(path));
            EXPECT_EQ(readFile(path), encoded.bytes);
        }
    }
}

// A UTF-16 file of more than one piece, with letters outside the basic plane (surrogate pairs)
// in a name and in its values: the first piece ends between the halves of a value's pair.
TEST_P(Encodings, AUtf16FileOfSeveralPiecesIsStoredAsItsText) {
    const std::u16string record = u"Caf\u00E9\U0001F600";
    const std::u16string open = u"<" + record + u"><Naam>";
    const std::u16string close = u"</Naam></" + record + u">\r\n";
    const std::u16string pair = u"\U0001F600";
    std::u16string document =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<BERICHT><CONTRACT>\r\n";
    std::vector<std::u16string> values;
    // The pair's first unit is the piece's last (the mark is not in the piece).
    const std::size_t pairAt = xmlimport::kUtf16Piece / 2 - 1;
    while (document.size() < 3 * xmlimport::kUtf16Piece / 4) {
        const std::size_t at = document.size() + open.size();
        const std::string number = std::to_string(values.size());
        values.push_back(at <= pairAt && pairAt - at < 100
                             ? std::u16string(pairAt - at, u'\u00E9') + pair + u"\u20AC"
                             : u"\u00C9\u20AC " + pair + u"\U0010FFFF " +
                                   std::u16string(number.begin(), number.end()));
        document += open + values.back() + close;
    }
    document += u"</CONTRACT></BERICHT>\r\n";
    ASSERT_EQ(document.substr(pairAt, 2), pair);
    const std::string name = utf8Of(record);
    Rows expected;
    for (int file = 1; const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string bytes = utf16File(document, bigEndian);
        ASSERT_GT(bytes.size(), xmlimport::kUtf16Piece + 2) << "more than one piece";
        const std::string path = receive("groot.xml", bytes);
        expectStored(path);
        ASSERT_TRUE(lees(path));
        EXPECT_TRUE(readFile(processedPathOf("groot.xml")) == bytes) << "the copy as it came";
        for (const std::u16string& value : values) {
            expected.push_back({std::to_string(expected.size() + 1), std::to_string(file), name,
                                "CONTRACT", utf8Of(value)});
        }
        ++file;
    }
    EXPECT_EQ(table(name), expected);
    EXPECT_EQ(columns(name),
              (std::vector<std::string>{"Id", "Id_Owner", "ElemType", "ElemType_Owner", "Naam"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, Encodings, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
