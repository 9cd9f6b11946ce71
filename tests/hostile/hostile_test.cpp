// Hostile input, file by file, through the intake on a real database: each case gives exactly
// the boxes listed, answers as listed, and stores exactly the rows listed, or nothing at all.
// Element names only ever become quoted table and field names: whatever they spell, the
// database ends up with exactly the tables listed and the head tables intact, and a name never
// reaches the engine's catalog.
//
// The inputs are the files in corpus/, a few generated here (too large to keep), and a few
// states of the file system (a directory, a named pipe, a file that is gone, no access).
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "common/failure_numbers.h"
#include "dbase/engine_failures.h"
#include "support/import_fixture.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// --- what a case expects ---

struct Box {
    std::string prompt;  // "{path}" stands for the file's path
    int32_t code;
    std::optional<std::string> title;  // nullopt: no title of its own
};

const std::string kIntakeTitle = "LeesXML: Er is iets foutgegaan in de verwerking";

Box storedBox() {
    return {"Bestand {path} is verwerkt", 64, "Verwerking"};
}
Box abandonedBox() {
    return {" Verwerking afgebroken", 16, kIntakeTitle};
}
// The intake's own failure, with its number.
Box intakeFailure(int32_t number) {
    return {std::to_string(number) + " - " + failures::describe(number) +
                "\r\n\r\n{path}\r\n Verwerking afgebroken",
            16, kIntakeTitle};
}
// The extraction could not cut out the element whose tag text is `tag`.
Box extractionFailure(const std::string& tag) {
    return {"5 - " + failures::describe(failures::kInvalidProcedureCall), 0,
            "GetXML: Foutje " + tag};
}
// The store of head element `head` failed with `prompt`.
Box storeFailure(const std::string& prompt, const std::string& head = "CONTRACT") {
    return {prompt, 0, "StoreXML: Foutje " + head + " "};
}
std::string engineFailure(int32_t number, const std::string& detail) {
    return std::to_string(number) + " - " + dbase::failures::describe(number) + " (" + detail + ")";
}

struct TableRows {
    std::string table;
    Rows rows;
};

// A record element whose table the engine refuses (`refusal`, the failure of its first key
// field): that one report ends the file, without attempts at its other fields or its relation.
std::vector<Box> refusedTable(const std::string& name, const std::string& refusal) {
    return {{refusal, 16, name + ":Id"}, abandonedBox()};
}

std::string invalidName(const std::string& shown, bool reserved) {
    return "3125 - " + dbase::failures::describe(dbase::failures::kInvalidName) + " ('" + shown +
           "': " +
           (reserved ? "namen die met MSys of sqlite_ beginnen, zijn voorbehouden aan de database"
                     : "een naam is niet leeg en bevat geen stuurtekens") +
           ")";
}

// A leaf whose field the engine refuses: the field's failure ends the file.
std::vector<Box> refusedField(const std::string& field, const std::string& shown) {
    return {{invalidName(shown, false), 16, "Polis:" + field}, abandonedBox()};
}

// --- how a case makes its input at `path` ---

using Maker = std::function<void(const fs::path& path)>;

Maker corpus(const std::string& name) {
    return [name](const fs::path& path) {
        writeFile(path, readFile(fs::path(QUANDREL_SOURCE_DIR) / "tests/hostile/corpus" / name));
    };
}
Maker generated(std::function<std::string()> bytes) {
    return [bytes](const fs::path& path) { writeFile(path, bytes()); };
}

std::string inHead(const std::string& inner) {
    return "<?xml version=\"1.0\"?>\r\n<Bericht><CONTRACT>" + inner + "</CONTRACT></Bericht>\r\n";
}

std::string nestedOneName(int levels) {
    std::string inner;
    for (int i = 0; i < levels; ++i)
        inner += "<Diep>";
    inner += "x";
    for (int i = 0; i < levels; ++i)
        inner += "</Diep>";
    return inHead(inner);
}

std::string nestedDistinctNames(int levels) {
    std::string inner;
    for (int level = 1; level <= levels; ++level)
        inner += "<N" + std::to_string(level) + ">";
    inner += "<Blad>x</Blad>";
    for (int level = levels; level >= 1; --level)
        inner += "</N" + std::to_string(level) + ">";
    return inHead(inner);
}

const std::string kLongName = "L" + std::string(999, 'x');

// --- access that a process running as root would otherwise override ---

// While it lives, the process is held to file permissions as their owner, also when it runs
// as root (which otherwise reads and writes whatever it likes).
class PermissionsHold {
  public:
    PermissionsHold() {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = syscall(SYS_capset, &header_, held) == 0;
    }
    ~PermissionsHold() {
        if (changed_)
            syscall(SYS_capset, &header_, saved_);
    }
    PermissionsHold(const PermissionsHold&) = delete;
    PermissionsHold& operator=(const PermissionsHold&) = delete;
    bool holds() const { return geteuid() != 0 || changed_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

// --- the cases ---

struct HostileCase {
    const char* name;
    Maker make;
    std::vector<Box> boxes;
    bool answer;
    // The tables the file stores rows in, with all their rows; empty: nothing is stored.
    std::vector<TableRows> stored = {};
    // More that must hold of what was stored: queries and the rows they answer.
    std::vector<std::pair<std::string, Rows>> checks = {};
    // Made to hold, after `make`, by changing the received or processed directory.
    std::function<void(const fs::path& processedDirectory)> arrange = nullptr;
    bool needsPermissions = false;
};

const Rows kOneContract = {{"1", "CONTRACT"}};
const Rows kContractRow = {{"1", "1", "CONTRACT", "MAIN"}};

std::vector<TableRows> withHead(std::vector<TableRows> tables) {
    tables.insert(tables.begin(), {{"Main", kOneContract}, {"CONTRACT", kContractRow}});
    return tables;
}

const HostileCase kCases[] = {
    // Markup the scan does not know: the extraction fails on it, nothing is stored.
    {"AttributeOnARecord",
     corpus("attribute-on-record.xml"),
     {extractionFailure("Polis nr=\"1\""), abandonedBox()},
     false},
    {"AttributeOnTheTopElement",
     corpus("attribute-on-top.xml"),
     {extractionFailure("Bericht versie=\"2\""), abandonedBox()},
     false},
    // A self-closing child leaves no trace, whatever its tag holds.
    {"AttributeOnASelfClosingLeaf",
     corpus("attribute-on-empty-leaf.xml"),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "1"}}}})},
    {"CommentInAHead",
     corpus("comment-in-head.xml"),
     {extractionFailure("!-- opmerking --"), abandonedBox()},
     false},
    {"CommentBeforeTheTopElement",
     corpus("comment-before-top.xml"),
     {extractionFailure("!-- opmerking --"), abandonedBox()},
     false},
    // Leaf text is stored verbatim: no markup, no entity is interpreted.
    {"CharacterDataAsText",
     corpus("cdata-text.xml"),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "<![CDATA[1 & 2 > 0]]>"}}}})},
    {"CharacterDataHoldingMarkup",
     corpus("cdata-markup.xml"),
     {extractionFailure("![CDATA[<b"), abandonedBox()},
     false},
    {"ProcessingInstruction",
     corpus("processing-instruction.xml"),
     {extractionFailure("?verwerk nu?"), abandonedBox()},
     false},
    {"DocumentTypeWithEntities",
     corpus("doctype-entities.xml"),
     {extractionFailure("!DOCTYPE Bericht [<!ENTITY naam \"Jansen\""), abandonedBox()},
     false},
    {"EntityReferencesAreNotExpanded",
     corpus("entity-reference.xml"),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "&naam; &amp; &#60;x&#62;"}}}})},
    {"EntityExpansionBomb",
     corpus("entity-bomb.xml"),
     {extractionFailure("!DOCTYPE Bericht [\r\n<!ENTITY lol \"lol\""), abandonedBox()},
     false},
    // Tags that do not pair up.
    {"MissingEndTag",
     corpus("unbalanced-missing-end.xml"),
     {extractionFailure("Nr"), abandonedBox()},
     false},
    {"EndTagTooMany",
     corpus("unbalanced-extra-end.xml"),
     {extractionFailure("/Nr"), abandonedBox()},
     false},
    {"HeadWithoutEndTag",
     corpus("unbalanced-head.xml"),
     {extractionFailure("CONTRACT"), abandonedBox()},
     false},
    {"EndTagInAnotherCase",
     corpus("miscased-end.xml"),
     {extractionFailure("Nr"), abandonedBox()},
     false},
    {"RecordEndTagInAnotherCase",
     corpus("miscased-record.xml"),
     {extractionFailure("Polis"), abandonedBox()},
     false},
    {"TagWithoutClosingBracket",
     corpus("tag-without-close.xml"),
     {extractionFailure(""), abandonedBox()},
     false},
    {"FileEndingInsideATag",
     corpus("tag-without-close-at-end.xml"),
     {extractionFailure("Bericht"), abandonedBox()},
     false},
    // Depth: one name cannot nest as the scan sees it; distinct names meet the store's limit.
    {"HundredThousandLevelsOfOneName",
     generated([] { return nestedOneName(100000); }),
     {extractionFailure("Diep"), abandonedBox()},
     false},
    {"HundredThousandLevelsOfDistinctNames",
     generated([] { return nestedDistinctNames(100000); }),
     {storeFailure("Maximale nestingsdiepte van 1000 overschreden", "N1001"), abandonedBox()},
     false},
    // Names: any text, always quoted. A name longer than the 24 characters of ElemType cannot
    // name a row; as a field name it is stored.
    {"RecordNameOfAThousandCharacters",
     generated([] { return inHead("<" + kLongName + "><Nr>1</Nr></" + kLongName + ">"); }),
     {storeFailure(engineFailure(dbase::failures::kFieldTooSmall, kLongName + ".ElemType")),
      abandonedBox()},
     false},
    {"LeafNameOfAThousandCharacters",
     generated([] { return inHead("<Polis><" + kLongName + ">1</" + kLongName + "></Polis>"); }),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "1"}}}})},
    {"NamesWithQuotesBracketsSemicolonsAndDashes",
     corpus("names-with-punctuation.xml"),
     {storedBox()},
     true,
     withHead({{"Q\"uote", {{"1", "1", "Q\"uote", "CONTRACT", "1"}}},
               {"Br[a]ck", {{"1", "1", "Br[a]ck", "CONTRACT", "2"}}},
               {"Se;mi", {{"1", "1", "Se;mi", "CONTRACT", "3"}}},
               {"Da--sh", {{"1", "1", "Da--sh", "CONTRACT", "4"}}},
               {"Ap'os", {{"1", "1", "Ap'os", "CONTRACT", "5"}}},
               {"Sp ace", {{"1", "1", "Sp ace", "CONTRACT", "6"}}}})},
    {"RecordNameWithANulByte", corpus("name-with-nul.xml"),
     refusedTable(std::string("Po\0lis", 6), invalidName("Po?lis", false)), false},
    {"LeafNameWithANulByte", corpus("leaf-name-with-nul.xml"),
     refusedField(std::string("N\0r", 3), "N?r"), false},
    {"RecordNameWithAControlCharacter", corpus("name-with-control-character.xml"),
     refusedTable("Po\x01lis", invalidName("Po?lis", false)), false},
    {"LeafNameWithAControlCharacter", corpus("leaf-name-with-control-character.xml"),
     refusedField("N\x1br", "N?r"), false},
    // The engine's own tables cannot be named by an element.
    {"CatalogTableName", corpus("catalog-table-names.xml"),
     refusedTable("MSysJournal", invalidName("MSysJournal", true)), false},
    {"CatalogTableNameInLowerCase", corpus("catalog-table-names-lower-case.xml"),
     refusedTable("msysfields", invalidName("msysfields", true)), false},
    {"SqliteMaster", corpus("sqlite-master.xml"),
     refusedTable("sqlite_master", invalidName("sqlite_master", true)), false},
    {"CatalogNamesAsLeaves",
     corpus("catalog-names-as-leaves.xml"),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "1", "2", "3"}}}})},
    // SQL text is a name or a value like any other.
    {"SqlAsARecordName",
     corpus("sql-as-record-name.xml"),
     {storedBox()},
     true,
     withHead(
         {{"x\"; DROP TABLE Main; --", {{"1", "1", "x\"; DROP TABLE Main; --", "CONTRACT", "1"}}}}),
     // The name is quoted in the schema and a value in the catalog.
     {{"SELECT count(*) FROM sqlite_master WHERE name = 'x\"; DROP TABLE Main; --' AND "
       "sql LIKE 'CREATE TABLE \"x\"\"; DROP TABLE Main; --\" (%'",
       {{"1"}}},
      {"SELECT field_name FROM MSysFields WHERE table_name = 'x\"; DROP TABLE Main; --' "
       "ORDER BY field_name",
       {{"ElemType"}, {"ElemType_Owner"}, {"Id"}, {"Id_Owner"}, {"Nr"}}}}},
    {"SqlAsALeafName",
     corpus("sql-as-leaf-name.xml"),
     {storedBox()},
     true,
     withHead({{"Polis", {{"1", "1", "Polis", "CONTRACT", "1"}}}}),
     {{"SELECT name FROM pragma_table_info('Polis') ORDER BY cid",
       {{"Id"},
        {"Id_Owner"},
        {"ElemType"},
        {"ElemType_Owner"},
        {"Nr\" TEXT); DROP TABLE Main; --\""}}}}},
    {"SqlInValues",
     corpus("sql-in-values.xml"),
     {storedBox()},
     true,
     withHead({{"Polis",
                {{"1", "1", "Polis", "CONTRACT", "'); DROP TABLE Main; --",
                  "\" OR 1=1; DELETE FROM \"Main"}}}})},
    // Bytes: what is not valid UTF-8 is Windows-1252; a NUL in a value is refused, since the
    // database could not hold the value to its field's size.
    {"InvalidUtf8InAFileDeclaredUtf8",
     corpus("invalid-utf8-declared-utf8.xml"),
     {storedBox()},
     true,
     withHead(
         {{"Caf\xC3\xA9", {{"1", "1", "Caf\xC3\xA9", "CONTRACT", "\xE2\x82\xAC \xC3\x83("}}}})},
    {"ValueWithANulByte",
     corpus("value-with-nul.xml"),
     {storeFailure(engineFailure(dbase::failures::kDataTypeConversion, "Polis.Naam")),
      abandonedBox()},
     false},
    {"EmptyFile", corpus("empty.xml"), {storedBox()}, true},
    {"DeclarationOnly",
     corpus("declaration-only.xml"),
     {extractionFailure("?xml version=\"1.0\"?"), abandonedBox()},
     false},
    // Not a readable file where one was listed.
    {"ADirectory",
     [](const fs::path& path) { fs::create_directory(path); },
     {intakeFailure(failures::kPathFileAccess)},
     false},
    {"ANamedPipe",
     [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
     {intakeFailure(failures::kPathFileAccess)},
     false},
    {"AFileThatVanishedAfterItWasListed",
     [](const fs::path& path) {
         writeFile(path, inHead("<Polis><Nr>1</Nr></Polis>"));
         fs::remove(path);
     },
     {intakeFailure(failures::kFileNotFound)},
     false},
    {"AFileWithoutReadPermission",
     [](const fs::path& path) {
         writeFile(path, inHead("<Polis><Nr>1</Nr></Polis>"));
         fs::permissions(path, fs::perms::none);
     },
     {intakeFailure(failures::kPathFileAccess)},
     false,
     {},
     {},
     nullptr,
     true},
    // No place for the copy.
    {"AMissingProcessedDirectory",
     corpus("attribute-on-empty-leaf.xml"),
     {intakeFailure(failures::kPathNotFound)},
     false,
     {},
     {},
     [](const fs::path& processed) { fs::remove_all(processed); }},
    {"AReadOnlyProcessedDirectory",
     corpus("attribute-on-empty-leaf.xml"),
     {intakeFailure(failures::kPathFileAccess)},
     false,
     {},
     {},
     [](const fs::path& processed) {
         fs::permissions(processed, fs::perms::owner_read | fs::perms::owner_exec);
     },
     true},
};

// The bytes of a regular file; nullopt for anything else.
std::optional<std::string> bytesOf(const fs::path& path) {
    if (!fs::is_regular_file(fs::symlink_status(path)))
        return std::nullopt;
    try {
        return readFile(path);
    } catch (const std::exception&) {
        return std::nullopt;  // not readable
    }
}

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileInput : public ImportTest, public ::testing::WithParamInterface<HostileCase> {
  protected:
    std::set<std::string> tableNames() const {
        std::set<std::string> names;
        for (const auto& row : query("SELECT name FROM sqlite_master WHERE type = 'table'"))
            names.insert(row[0]);
        return names;
    }
};

TEST_P(HostileInput, GivesExactlyItsOutcome) {
    const HostileCase& c = GetParam();
    const fs::path path = received / (std::string(c.name) + ".XML");
    c.make(path);
    if (c.arrange)
        c.arrange(processed);
    const bool sourceThere = fs::exists(fs::symlink_status(path));
    const std::optional<std::string> sourceBytes = bytesOf(path);
    const Rows before = snapshot();
    const std::set<std::string> tablesBefore = tableNames();

    for (const Box& box : c.boxes) {
        std::string prompt = box.prompt;
        if (const size_t at = prompt.find("{path}"); at != std::string::npos)
            prompt.replace(at, 6, path.string());
        boxes().expect(prompt, box.code, box.title);
    }
    bool answer;
    {
        const PermissionsHold permissions;
        if (c.needsPermissions && !permissions.holds())
            GTEST_SKIP() << "cannot hold this process to file permissions";
        answer = lees(path.string());
    }
    EXPECT_EQ(answer, c.answer);

    EXPECT_EQ(query("PRAGMA integrity_check"), (Rows{{"ok"}}));
    if (c.stored.empty()) {
        EXPECT_EQ(snapshot(), before) << "nothing is stored";
    } else {
        std::set<std::string> expectedTables = tablesBefore;
        for (const TableRows& t : c.stored) {
            EXPECT_EQ(table(t.table), t.rows) << t.table;
            expectedTables.insert(t.table);
        }
        EXPECT_EQ(tableNames(), expectedTables) << "exactly these tables, named exactly so";
        for (const auto& [sql, rows] : c.checks)
            EXPECT_EQ(query(sql), rows) << sql;
    }
    if (answer) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    } else {
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), sourceThere) << "the source stays";
        EXPECT_EQ(bytesOf(path), sourceBytes) << "the source stays as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileInput, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quandrel::testing
