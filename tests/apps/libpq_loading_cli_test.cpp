// quandrel-upload loads libpq only when it opens a PostgreSQL database: a SQLite run never
// loads it, and a libpq that cannot be loaded, or lacks a function the program calls, makes
// opening a PostgreSQL database fail in one line that says what to install.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/scoped_environment.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";

// Nothing listens on port 1 of the loopback: libpq itself says so, without a server.
const std::string kNoServer = "postgresql://quandrel@127.0.0.1:1/quandrel";

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LibpqLoadingCli : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QUANDREL_HAVE_POSTGRES
        GTEST_SKIP() << "built without PostgreSQL";
#endif
        fs::create_directories(received);
        fs::create_directories(scratch / "verwerkt");
        writeFile(received / "a.xml", kPolis);
    }
    std::vector<std::string> runOn(const std::string& location) const {
        return {"run",      "--database", location, "--input", received.string(),
                "--answer", "yes",        "--quiet"};
    }
    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
};

// The dynamic loader names every library it loads (LD_DEBUG=files), those the program needs at
// its start and those it loads later.
TEST_F(LibpqLoadingCli, OnlyAPostgresDatabaseLoadsLibpq) {
    const std::string database = (scratch / "db.sqlite").string();
    const ScopedEnvironment loaderTrace("LD_DEBUG", "files");
    const ProgramOutcome init = runUploadProgram({"init", "--database", database}, scratch.path());
    const ProgramOutcome run = runUploadProgram(runOn(database), scratch.path());
    const ProgramOutcome postgres = runUploadProgram(runOn(kNoServer), scratch.path());
    for (const ProgramOutcome* sqlite : {&init, &run}) {
        EXPECT_EQ(sqlite->status, 0) << sqlite->err;
        EXPECT_TRUE(holds(sqlite->err, "file=libsqlite3.so")) << sqlite->err;
        EXPECT_FALSE(holds(sqlite->err, "libpq")) << sqlite->err;
    }
    EXPECT_TRUE(fs::exists(scratch / "verwerkt" / "a.xml"));
    EXPECT_EQ(postgres.status, 2);
    EXPECT_TRUE(holds(postgres.err, "file=libpq.so.")) << postgres.err;
    EXPECT_TRUE(holds(postgres.err, "1 failed: Connection refused")) << postgres.err;
}

TEST_F(LibpqLoadingCli, ALibpqThatCannotServeSaysWhatToDo) {
    const std::string advice =
        "laat QUANDREL_LIBPQ een passende libpq noemen, of haal QUANDREL_LIBPQ weg en installeer ";
    const struct {
        std::string library;  // QUANDREL_LIBPQ
        std::string detail;
    } cases[] = {
        {"libpq-ontbreekt.so.5",
         "De PostgreSQL-clientbibliotheek kan niet worden geladen (libpq-ontbreekt.so.5: cannot "
         "open shared object file: No such file or directory): " +
             advice + "libpq5"},
        // A library, but not libpq.
        {"libsqlite3.so.0", "De PostgreSQL-clientbibliotheek libsqlite3.so.0 mist PQclear: " +
                                advice + "een nieuwere libpq5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const ScopedEnvironment library("QUANDREL_LIBPQ", c.library);
        for (const char* command : {"run", "init"}) {
            const ProgramOutcome outcome =
                runUploadProgram(std::string(command) == "run"
                                     ? runOn(kNoServer)
                                     : std::vector<std::string>{"init", "--database", kNoServer},
                                 scratch.path());
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(
                outcome.err,
                "quandrel-upload: kan de database " + kNoServer +
                    (std::string(command) == "run" ? " niet openen: " : " niet voorbereiden: ") +
                    "De databaseserver is niet bereikbaar (" + c.detail + ") (fout 3151)\n");
        }
    }
    EXPECT_EQ(readFile(received / "a.xml"), kPolis);
}

// An empty QUANDREL_LIBPQ is as good as none: the library the program was built with.
TEST_F(LibpqLoadingCli, AnEmptyLibraryNameLoadsTheBuiltOne) {
    const ScopedEnvironment library("QUANDREL_LIBPQ", "");
    const ProgramOutcome outcome = runUploadProgram(runOn(kNoServer), scratch.path());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(holds(outcome.err, "1 failed: Connection refused")) << outcome.err;
}

}  // namespace
}  // namespace quandrel::testing
