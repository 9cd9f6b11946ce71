// Four quandrel-upload processes, each on a received directory of its own, into one PostgreSQL
// database at the same moment, on the same new element names and fields: every file stored
// once, every row linked to its owner, every table and relation made once, and no box but the
// ones that say a file was stored.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kImporters = 4;
constexpr int kFilesEach = 6;

std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int upload(const std::vector<std::string>& arguments, const fs::path& output) {
    std::string command = quoted(std::string(QUANDREL_BIN_DIR) + "/quandrel-upload");
    for (const auto& a : arguments)
        command += " " + quoted(a);
    command += " </dev/null >" + quoted(output.string()) + " 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// File `file` of importer `importer`: its tag ("2-5") in every element, so that each row can be
// traced to the file it came from. Every importer meets the same tables in the same order, and
// each file adds a field (Veld1, Veld2, ...) that the others add at the same time; the second
// record element is a case variant of a table the first file makes.
std::string fileOf(int importer, int file) {
    const std::string tag = std::to_string(importer) + "-" + std::to_string(file);
    std::string fields;
    for (int f = 1; f <= file; ++f)
        fields += "<Veld" + std::to_string(f) + ">" + tag + "</Veld" + std::to_string(f) + ">";
    return "<?xml version=\"1.0\"?><B><CONTRACT>"
           "<Polis><Nr>" +
           tag + "</Nr>" + fields + "<Adres><Straat>" + tag + "</Straat></Adres><Dekking><Code>" +
           tag +
           "</Code></Dekking></Polis>"
           "<PERSOON><Naam>" +
           tag + "</Naam><Adres><Straat>" + tag +
           "</Straat></Adres>"
           "</PERSOON></CONTRACT><PAKKET><Doos><Nr>" +
           tag + "</Nr></Doos></PAKKET></B>";
}

class ConcurrentImport : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        db_ = std::make_unique<TestDatabase>(Engine::Postgres, scratch_ / "unused");
    }

    fs::path received(int importer) const {
        return scratch_ / ("werkplek" + std::to_string(importer)) / "ontvangen";
    }

    ScratchDir scratch_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_F(ConcurrentImport, FourImportersOnTheSameNewNamesStoreEveryFileOnce) {
    ASSERT_EQ(upload({"init", "--database", db_->location()}, scratch_ / "init.txt"), 0)
        << readFile(scratch_ / "init.txt");
    for (int importer = 1; importer <= kImporters; ++importer) {
        fs::create_directories(received(importer));
        fs::create_directories(received(importer).parent_path() / "verwerkt");
        for (int file = 1; file <= kFilesEach; ++file) {
            writeFile(received(importer) / ("bestand" + std::to_string(file) + ".xml"),
                      fileOf(importer, file));
        }
    }

    // Real processes, started together; a box that asks is answered No, so a lock that one
    // importer would wrongly report to another fails its file and shows in its journal.
    std::vector<int> status(kImporters + 1, -1);
    std::vector<std::thread> importers;
    for (int importer = 1; importer <= kImporters; ++importer) {
        importers.emplace_back([&, importer] {
            const fs::path base = received(importer).parent_path();
            status[importer] = upload(
                {"run", "--database", db_->location(), "--input", received(importer).string(),
                 "--answer", "no", "--boxes", (base / "boxes.jsonl").string(), "--quiet"},
                base / "output.txt");
        });
    }
    for (auto& importer : importers)
        importer.join();

    for (int importer = 1; importer <= kImporters; ++importer) {
        SCOPED_TRACE("importer " + std::to_string(importer));
        const fs::path base = received(importer).parent_path();
        EXPECT_EQ(status[importer], 0) << readFile(base / "output.txt");
        EXPECT_TRUE(fs::is_empty(received(importer)));
        // The first box of a run, then one "is verwerkt" box per file: nothing else.
        const std::string journal = readFile(base / "boxes.jsonl");
        EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1 + kFilesEach) << journal;
        for (int file = 1; file <= kFilesEach; ++file) {
            const std::string stored =
                "Bestand " +
                (received(importer) / ("bestand" + std::to_string(file) + ".xml")).string() +
                " is verwerkt";
            EXPECT_NE(journal.find(stored), std::string::npos) << journal;
        }
    }

    const std::string files = std::to_string(kImporters * kFilesEach);
    // Every table once, whatever case its name met.
    EXPECT_EQ(db_->query("SELECT lower(relname), count(*) FROM pg_class WHERE relnamespace = "
                         "current_schema()::regnamespace AND relkind = 'r' AND relname NOT LIKE "
                         "'MSys%' GROUP BY 1 ORDER BY 1"),
              (Rows{{"adres", "1"},
                    {"contract", "1"},
                    {"dekking", "1"},
                    {"doos", "1"},
                    {"main", "1"},
                    {"pakket", "1"},
                    {"persoon", "1"},
                    {"polis", "1"}}));
    // Every relation once, in the catalog with its two field pairs.
    EXPECT_EQ(db_->query("SELECT r.name, count(f.position) FROM \"MSysRelations\" r JOIN "
                         "\"MSysRelationFields\" f ON f.relation_key = r.name_key GROUP BY "
                         "r.name ORDER BY r.name"),
              (Rows{{"CONTRACTPERSOON", "2"},
                    {"CONTRACTPolis", "2"},
                    {"PAKKETDoos", "2"},
                    {"PERSOONAdres", "2"},
                    {"PolisAdres", "2"},
                    {"PolisDekking", "2"}}));
    // Every field of Polis once, each file's new field among them.
    Rows fields{{"Id"}, {"Id_Owner"}, {"ElemType"}, {"ElemType_Owner"}, {"Nr"}};
    std::set<std::string> veld;
    for (const auto& column : db_->columns("Polis")) {
        if (column.starts_with("Veld"))
            veld.insert(column);
    }
    EXPECT_EQ(veld.size(), static_cast<size_t>(kFilesEach));
    EXPECT_EQ(db_->columns("Polis").size(), 5u + kFilesEach);

    // Every row once, each with a number of its own (a file carried out again after giving way
    // to another's schema change leaves the numbers of its first attempt unused).
    for (const std::string table :
         {"Main", "CONTRACT", "PAKKET", "Polis", "Dekking", "PERSOON", "Doos"}) {
        SCOPED_TRACE(table);
        const std::string expected =
            table == "Main" ? std::to_string(2 * kImporters * kFilesEach) : files;
        EXPECT_EQ(db_->query("SELECT count(*), count(DISTINCT \"Id\") FROM \"" + table + "\""),
                  (Rows{{expected, expected}}));
    }
    EXPECT_EQ(db_->query("SELECT count(*) FROM \"Adres\"")[0][0],
              std::to_string(2 * kImporters * kFilesEach));

    // Every owner link: each row belongs to the row of its own file, up to Main.
    const char* links[][3] = {
        {"Polis", "CONTRACT", "Nr"}, {"PERSOON", "CONTRACT", "Naam"}, {"Doos", "PAKKET", "Nr"}};
    for (const auto& [child, head, tag] : links) {
        SCOPED_TRACE(child);
        EXPECT_EQ(
            db_->query(std::string("SELECT count(*) FROM \"") + child + "\" c JOIN \"" + head +
                       "\" h ON h.\"Id\" = c.\"Id_Owner\" AND c.\"ElemType_Owner\" = '" + head +
                       "' JOIN \"Main\" m ON m.\"Id\" = h.\"Id_Owner\" AND " +
                       "m.\"ElemType\" = '" + head + "'")[0][0],
            files);
    }
    // A contract's Polis and PERSOON come from the same file, and so do their children.
    EXPECT_EQ(db_->query("SELECT count(*) FROM \"Polis\" p JOIN \"PERSOON\" s ON s.\"Id_Owner\" "
                         "= p.\"Id_Owner\" AND s.\"Naam\" = p.\"Nr\"")[0][0],
              files);
    EXPECT_EQ(
        db_->query("SELECT count(*) FROM \"Adres\" a LEFT JOIN \"Polis\" p ON "
                   "a.\"ElemType_Owner\" = 'Polis' AND p.\"Id\" = a.\"Id_Owner\" LEFT JOIN "
                   "\"PERSOON\" s ON a.\"ElemType_Owner\" = 'PERSOON' AND s.\"Id\" = "
                   "a.\"Id_Owner\" WHERE a.\"Straat\" = coalesce(p.\"Nr\", s.\"Naam\")")[0][0],
        std::to_string(2 * kImporters * kFilesEach));
    EXPECT_EQ(db_->query("SELECT count(*) FROM \"Dekking\" d JOIN \"Polis\" p ON p.\"Id\" = "
                         "d.\"Id_Owner\" AND p.\"Nr\" = d.\"Code\"")[0][0],
              files);
    // Each file's fields hold its own tag: Veld<k> is set in file k and every later one.
    for (int k = 1; k <= kFilesEach; ++k) {
        const std::string veldK = "Veld" + std::to_string(k);
        EXPECT_EQ(
            db_->query("SELECT count(*) FROM \"Polis\" WHERE \"" + veldK + "\" = \"Nr\"")[0][0],
            std::to_string(kImporters * (kFilesEach - k + 1)))
            << veldK;
    }
}

}  // namespace
}  // namespace quandrel::testing
