// quandrel-upload on a terminal (a pseudo-terminal of the test's own): a stored file's line
// folds into the progress line, which tells the rate and the time left; a failure keeps its
// lines. Off a terminal every box keeps its line (upload_cli_test.cpp).
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "support/files.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program with standard input, output and error on a new pseudo-terminal; what it
// wrote there comes back as `err` (output and error share the terminal).
ProgramOutcome uploadOnTerminal(const std::vector<std::string>& arguments) {
    const std::string program = std::string(QUANDREL_BIN_DIR) + "/quandrel-upload";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // EIO once the program and its terminal are gone
    }
    ::close(terminal);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", text};
}

// The lines the terminal keeps: each redraw of the progress line ("\r\033[K...") replaces what
// stood on the line before it.
std::vector<std::string> keptLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "\r\033[K") == 0) {
            line.clear();
            i += 3;
        } else if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (text[i] != '\r') {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

TEST(TerminalCli, StoredFilesFoldIntoTheProgressLineAndFailuresKeepTheirLines) {
    ScratchDir scratch;
    const fs::path received = scratch / "ontvangen", boxes = scratch / "boxes.jsonl";
    fs::create_directories(received);
    fs::create_directories(scratch / "verwerkt");
    TestDatabase db{Engine::Sqlite, scratch / "db.sqlite"};
    ASSERT_EQ(runUploadProgram({"init", "--database", db.location()}, scratch.path()).status, 0);
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        writeFile(received / ("f" + std::to_string(100 + i) + ".xml"),
                  "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    }
    writeFile(received / "f120x.xml",
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>");
    const ProgramOutcome run =
        uploadOnTerminal({"run", "--database", db.location(), "--input", received.string(),
                          "--answer", "yes", "--boxes", boxes.string()});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = keptLines(run.err);
    std::ostringstream shown;
    for (const std::string& line : lines)
        shown << line << "\n";
    SCOPED_TRACE(shown.str());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" is verwerkt"), std::string::npos) << line;
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "[LeesXML: Er is iets foutgegaan in de verwerking]  Verwerking afgebroken"),
        1);
    EXPECT_EQ(lines.back(), "40 van 41 bestand(en) verwerkt");
    // The line as it stood after the last file, before the count replaced it.
    const std::string last = "[41/41] ";
    const size_t at = run.err.rfind(last);
    ASSERT_NE(at, std::string::npos);
    const std::string progress = run.err.substr(at, run.err.find('\r', at) - at);
    EXPECT_NE(progress.find(" bestanden/s, nog 0:00: " + (received / "f139.xml").string()),
              std::string::npos)
        << progress;
    // The boxes file holds every box all the same.
    const std::string journal = readFile(boxes);
    size_t stored = 0;
    for (size_t from = 0; (from = journal.find(" is verwerkt\"", from)) != std::string::npos;
         ++from)
        ++stored;
    EXPECT_EQ(stored, static_cast<size_t>(kFiles));
}

}  // namespace
}  // namespace quandrel::testing
