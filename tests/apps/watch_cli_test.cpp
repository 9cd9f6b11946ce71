// quandrel-upload watch as a service runs: real processes on a real received directory, files
// delivered while they run, databases of both engines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/failing_files.h"
#include "support/files.h"
#include "support/other_writer.h"
#include "support/private_server.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const std::string kProgram = std::string(QUANDREL_BIN_DIR) + "/quandrel-upload";

// A file of one Polis whose number is `nr`; `nr` empty makes a file the store refuses.
std::string polisFile(const std::string& nr, const std::string& padding = "") {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + nr + "</Nr></Polis>" + padding +
           "</CONTRACT></B>";
}

// Delivers as senders should: written under a dot name, then renamed into place.
void deliver(const fs::path& directory, const std::string& name, const std::string& bytes) {
    const fs::path hidden = directory / ("." + name + ".part");
    writeFile(hidden, bytes);
    fs::rename(hidden, directory / name);
}

// Waits until `done` holds, looking every 20 ms; false after `limit`. A guard against a hang,
// not a speed goal.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The lines of an events file, each strict JSON (invalid UTF-8 is an error too).
std::vector<Json> eventsOf(const fs::path& file) {
    std::vector<Json> lines;
    if (!fs::exists(file))
        return lines;
    std::istringstream text(readFile(file));
    for (std::string line; std::getline(text, line);) {
        try {
            lines.push_back(Json::parse(line));
        } catch (const nlohmann::json::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
        }
    }
    return lines;
}

long eventsWith(const std::vector<Json>& events, const std::string& outcome) {
    return std::count_if(events.begin(), events.end(),
                         [&](const Json& e) { return e["outcome"] == outcome; });
}

// The files a watcher takes that are left in a directory.
long filesIn(const fs::path& directory) {
    long count = 0;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        count += !name.starts_with(".") && entry.path().extension() == ".xml" ? 1 : 0;
    }
    return count;
}

// A quandrel-upload process with standard input from /dev/null and its output in files of
// the scratch directory; killed at the end of the test if it still runs.
class Process {
  public:
    Process(const std::vector<std::string>& arguments, const fs::path& outputs,
            const std::vector<std::string>& environment = {})
        : out_(outputs.string() + ".out"), err_(outputs.string() + ".err") {
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ == 0) {
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const std::string& assignment : environment)
                ::putenv(const_cast<char*>(assignment.c_str()));
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execv(kProgram.c_str(), argv.data());
            ::_exit(127);
        }
        for (const int fd : {in, out, err})
            ::close(fd);
    }
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, 128 + the signal's number when a signal ended it.
    int wait() {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }
    bool running() const {
        int raw = 0;
        return ::waitpid(pid_, &raw, WNOHANG) == 0;
    }
    std::string err() const { return readFile(err_); }

  private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    int status_ = -1;
};

class WatchBase : public ::testing::Test {
  protected:
    WatchBase() {
        fs::create_directories(received);
        fs::create_directories(processed);
    }
    void prepare(Engine engine) {
        db = std::make_unique<TestDatabase>(engine, scratch / "db.sqlite");
        Process init({"init", "--database", db->location()}, scratch / "init");
        ASSERT_EQ(init.wait(), 0) << init.err();
    }
    // A watcher with small settle and rescan times; its events go to events<N>.jsonl.
    std::unique_ptr<Process> watcher(int n, std::vector<std::string> more = {},
                                     const std::vector<std::string>& environment = {}) {
        std::vector<std::string> arguments{
            "watch",    "--database",       db->location(), "--input", received.string(),
            "--events", events(n).string(), "--settle",     "0.1",     "--rescan",
            "0.5"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<Process>(arguments, scratch / ("watch" + std::to_string(n)),
                                         environment);
    }
    fs::path events(int n) const { return scratch / ("events" + std::to_string(n) + ".jsonl"); }
    // How many rows of Polis hold each number.
    std::map<std::string, int> polisCounts() const {
        std::map<std::string, int> counts;
        if (!db->hasTable("Polis"))
            return counts;
        for (const auto& row : db->query("SELECT " + quotedName("Nr") + ", COUNT(*) FROM " +
                                         quotedName("Polis") + " GROUP BY " + quotedName("Nr")))
            counts[row[0]] = std::stoi(row[1]);
        return counts;
    }
    // Every number from 1 to `files` exactly once.
    void expectEachOnce(int files) const {
        const std::map<std::string, int> counts = polisCounts();
        EXPECT_EQ(static_cast<int>(counts.size()), files);
        for (const auto& [nr, count] : counts)
            EXPECT_EQ(count, 1) << "Polis " << nr << " stored " << count << " times";
    }

    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path processed = scratch / "verwerkt";
    std::unique_ptr<TestDatabase> db;
};

class WatchCli : public WatchBase, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        prepare(GetParam());
    }
};

class WatchCliSqlite : public WatchBase {
  protected:
    void SetUp() override { prepare(Engine::Sqlite); }
};

class WatchCliPostgres : public WatchBase {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        prepare(Engine::Postgres);
    }
};

TEST_P(WatchCli, TakesWaitingAndRenamedFilesAndPassesOverTemporaryNames) {
    writeFile(received / "waiting.xml", polisFile("1"));
    const std::vector<std::string> passedOver{".hidden.xml", "later.xml.part", "later.xml.tmp",
                                              "notes.txt"};
    for (const std::string& name : passedOver)
        writeFile(received / name, polisFile("9"));
    auto watch = watcher(1);
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    deliver(received, "renamed.xml", polisFile("2"));
    // A name that is not UTF-8 still makes a JSON line. (PostgreSQL keeps the path in its
    // journal as text, which must be UTF-8: there the name is spelt so.)
    const bool sqlite = GetParam() == Engine::Sqlite;
    deliver(received, sqlite ? "caf\xe9.XML" : "caf\xc3\xa9.XML", polisFile("3"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 3; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0) << watch->err();

    const std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> files;
    for (const Json& line : lines) {
        EXPECT_EQ(line["outcome"], "opgeslagen") << line.dump();
        EXPECT_EQ(line["failure"], 0);
        EXPECT_EQ(line["text"], "");
        EXPECT_EQ(line["rows"], Json::parse(R"({"Main":1,"CONTRACT":1,"Polis":1})"));
        EXPECT_TRUE(line["ms"].is_number_integer());
        EXPECT_EQ(line["retry"], false);
        EXPECT_EQ(line["time"].get<std::string>().size(), 24u) << line["time"];
        files.insert(line["file"].get<std::string>());
    }
    EXPECT_EQ(files,
              (std::set<std::string>{
                  (received / "waiting.xml").string(), (received / "renamed.xml").string(),
                  (received / (sqlite ? "caf\xef\xbf\xbd.XML" : "caf\xc3\xa9.XML")).string()}));
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}, {"3", 1}}));
    for (const std::string& name : passedOver)
        EXPECT_TRUE(fs::exists(received / name)) << name;
    EXPECT_EQ(filesIn(received), 0);
}

TEST_P(WatchCli, ThreeWatchersOnOneInboxStoreEachOfAThousandFilesOnce) {
    constexpr int kFiles = 1000;
    std::vector<std::unique_ptr<Process>> watchers;
    for (int n = 1; n <= 3; ++n)
        watchers.push_back(watcher(n, {"--quiet"}));
    for (int i = 1; i <= kFiles; ++i)
        deliver(received, "f" + std::to_string(i) + ".xml", polisFile(std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return filesIn(received) == 0; }, 120s));
    for (auto& w : watchers) {
        w->signal(SIGTERM);
        EXPECT_EQ(w->wait(), 0) << w->err();
    }
    expectEachOnce(kFiles);
    EXPECT_EQ(filesIn(processed), kFiles);
    long stored = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::vector<Json> lines = eventsOf(events(n));
        stored += eventsWith(lines, "opgeslagen") + eventsWith(lines, "afgemaakt");
        EXPECT_EQ(eventsWith(lines, "geweigerd"), 0);
    }
    EXPECT_GE(stored, kFiles);
}

TEST_P(WatchCli, AWatcherKilledMidwayAndRestartedStoresEveryFileOnce) {
    constexpr int kFiles = 300;
    auto first = watcher(1, {"--quiet"});
    std::thread sender([&] {
        for (int i = 1; i <= kFiles; ++i) {
            deliver(received, "f" + std::to_string(i) + ".xml", polisFile(std::to_string(i)));
            if (i % 10 == 0)
                std::this_thread::sleep_for(5ms);
        }
    });
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() >= kFiles / 4; })) << first->err();
    first->signal(SIGKILL);
    EXPECT_EQ(first->wait(), 128 + SIGKILL);
    sender.join();
    auto second = watcher(2, {"--quiet"});
    ASSERT_TRUE(waitFor([&] { return filesIn(received) == 0; }, 120s)) << second->err();
    second->signal(SIGTERM);
    EXPECT_EQ(second->wait(), 0) << second->err();
    expectEachOnce(kFiles);
    EXPECT_EQ(filesIn(processed), kFiles);
}

INSTANTIATE_TEST_SUITE_P(Engines, WatchCli, allEngines(), engineName);

TEST_F(WatchCliSqlite, ASlowWriterIsNotReadBeforeItsFileIsComplete) {
    // 5 MB, the second Polis at the very end: a file read early would miss it and its end tags.
    const std::string bytes =
        polisFile("1", std::string(5 * 1024 * 1024, ' ') + "<Polis><Nr>2</Nr></Polis>");
    // Listings as often as the settle time: a look at the growing file is never enough.
    auto watch = watcher(1, {"--settle", "0.2", "--rescan", "0.1"});
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    std::this_thread::sleep_for(200ms);
    {
        const int fd = ::open((received / "slow.xml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        constexpr size_t kChunks = 30;  // one every 100 ms, for 3 s
        const size_t chunk = bytes.size() / kChunks + 1;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const size_t n = std::min(chunk, bytes.size() - at);
            ASSERT_EQ(::write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
            std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(fs::exists(received / "slow.xml")) << "taken while being written";
        }
        ::close(fd);
    }
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    const std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["outcome"], "opgeslagen") << lines[0].dump();
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

TEST_F(WatchCliSqlite, ARefusedFileIsReportedOnceAndTriedAgainWhenItChanges) {
    const fs::path boxes = scratch / "boxes.jsonl";
    auto watch = watcher(1, {"--rescan", "0.1", "--boxes", boxes.string()});
    deliver(received, "broken.xml", polisFile(""));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    // Many listings and another file later, the broken one has not been tried again.
    std::this_thread::sleep_for(800ms);
    deliver(received, "good.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    std::this_thread::sleep_for(300ms);
    std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["outcome"], "geweigerd");
    EXPECT_EQ(lines[0]["failure"], 3315);
    EXPECT_EQ(lines[0]["retry"], false);
    EXPECT_EQ(lines[1]["outcome"], "opgeslagen");
    EXPECT_TRUE(fs::exists(received / "broken.xml"));
    // Its failure box once, among the boxes of both files, with the whole record.
    const Json broken = {{"number", 3315},
                         {"description", "Het veld mag geen lege tekenreeks zijn (Polis.Nr)"},
                         {"file", (received / "broken.xml").string()},
                         {"element", "CONTRACT/Polis"},
                         {"table", ""},
                         {"field", ""},
                         {"line", 0},
                         {"column", 0}};
    std::vector<Json> shown;
    std::istringstream boxText(readFile(boxes));
    for (std::string line; std::getline(boxText, line);)
        shown.push_back(Json::parse(line));
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [&](const Json& box) {
                                return box == Json{{"title", "StoreXML: Foutje CONTRACT "},
                                                   {"prompt",
                                                    "3315 - Het veld mag geen lege tekenreeks "
                                                    "zijn (Polis.Nr)"},
                                                   {"code", 0},
                                                   {"answer", 1},
                                                   {"failure", broken}};
                            }),
              1)
        << readFile(boxes);

    // The sender puts it right: the new version is taken.
    deliver(received, "broken.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 3; })) << watch->err();
    watch->signal(SIGINT);
    EXPECT_EQ(watch->wait(), 0);
    lines = eventsOf(events(1));
    EXPECT_EQ(lines[2]["outcome"], "opgeslagen");
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

// The event of a refused file tells its failure whole: beside the number and text, the
// element, table and field, and the line and column of a fault in a file not well formed.
TEST_F(WatchCliSqlite, TheEventOfARefusedFileNamesTheWholeFailure) {
    const fs::path log = scratch / "watch.log";
    auto watch = watcher(1, {"--log", log.string()});
    for (const FailingFile& file : failingFiles())
        deliver(received, file.name, file.bytes);
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == failingFiles().size(); }))
        << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    const std::vector<Json> lines = eventsOf(events(1));
    for (const FailingFile& file : failingFiles()) {
        SCOPED_TRACE(file.name);
        const auto event = std::find_if(lines.begin(), lines.end(), [&](const Json& line) {
            return line["file"] == (received / file.name).string();
        });
        ASSERT_NE(event, lines.end());
        EXPECT_EQ((*event)["outcome"], "geweigerd") << event->dump();
        EXPECT_EQ((*event)["failure"], file.number);
        EXPECT_EQ((*event)["element"], file.element);
        EXPECT_EQ((*event)["table"], file.table);
        EXPECT_EQ((*event)["field"], file.field);
        EXPECT_EQ((*event)["line"], file.line);
        EXPECT_EQ((*event)["column"], file.column);
        // The keys that were there stay where they were; the subject follows the text.
        std::vector<std::string> keys;
        for (const auto& [key, value] : event->items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"time", "file", "outcome", "failure", "text",
                                                  "element", "table", "field", "line", "column",
                                                  "rows", "ms", "retry"}));
        // The log tells the same failure on one line of its own.
        const std::string start = "Niet verwerkt: " + std::to_string(file.number) + " - ";
        const std::string named = "; bestand " + (received / file.name).string() + ", ";
        std::istringstream logLines(readFile(log));
        long found = 0;
        for (std::string line; std::getline(logLines, line);)
            found += line.starts_with(start) && line.find(named) != std::string::npos ? 1 : 0;
        EXPECT_EQ(found, 1);
    }
}

TEST_F(WatchCliSqlite, ALockedDatabaseIsReportedOnceAndTheFileTakenOnceItIsFree) {
    const fs::path boxes = scratch / "boxes.jsonl";
    auto watch = watcher(1, {"--boxes", boxes.string()});
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    auto other = std::make_unique<OtherWriter>(*db, std::vector<std::string>{"Main"});
    deliver(received, "a.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    // Tried again after 1 s and 2 s, both times locked still.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(eventsOf(events(1)).size(), 1u);
    other->release();
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    const std::vector<Json> lines = eventsOf(events(1));
    EXPECT_EQ(lines[0]["outcome"], "uitgesteld") << lines[0].dump();
    // A table that could not be opened: the boxes say "0 - ", the event keeps the lock's number
    // and names the element.
    EXPECT_EQ(lines[0]["failure"], 3261);
    EXPECT_EQ(lines[0]["element"], "CONTRACT");
    EXPECT_EQ(lines[0]["retry"], true);
    EXPECT_EQ(lines[1]["outcome"], "opgeslagen") << lines[1].dump();
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}}));
    // The lock's question (answered no) and the failure's boxes once, then the success box.
    std::vector<std::string> titles;
    std::istringstream text(readFile(boxes));
    for (std::string line; std::getline(text, line);) {
        const Json box = Json::parse(line);
        titles.push_back(box["title"]);
        if (box["title"] == "StoreXML: Foutje CONTRACT ") {
            EXPECT_EQ(box["prompt"], "0 - ");
            EXPECT_EQ(box["failure"]["number"], 3261) << line;
            EXPECT_EQ(box["failure"]["file"], (received / "a.xml").string()) << line;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Toegang geweigerd", "StoreXML: Foutje CONTRACT ",
                                                "LeesXML: Er is iets foutgegaan in de verwerking",
                                                "Verwerking"}))
        << readFile(boxes);
}

TEST_F(WatchCliSqlite, SigtermDuringAFileLeavesItWholeAndEndsWithZero) {
    // A file large enough to take a while: the signal comes once its processed copy is
    // written, that is while it is being stored.
    std::string many;
    for (int i = 2; i <= 20000; ++i)
        many += "<Polis><Nr>" + std::to_string(i) + "</Nr></Polis>";
    auto watch = watcher(1);
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    deliver(received, "big.xml", polisFile("1", many));
    ASSERT_TRUE(waitFor([&] { return fs::exists(processed / "big.xml"); })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0) << watch->err();
    const int64_t rows = db->rowCount("Polis");
    const bool stored = rows == 20000 && !fs::exists(received / "big.xml");
    const bool untouched =
        rows <= 0 && fs::exists(received / "big.xml") && !fs::exists(processed / "big.xml");
    EXPECT_TRUE(stored || untouched) << rows << " rows";
}

// The outcomes of an events file, in order.
std::vector<std::string> outcomesOf(const fs::path& file) {
    std::vector<std::string> outcomes;
    for (const Json& line : eventsOf(file))
        outcomes.push_back(line["outcome"]);
    return outcomes;
}

TEST_F(WatchCliSqlite, AWriterThatPausesLongerThanTheSettleTimeIsWaitedForUntilItCloses) {
    auto watch = watcher(1, {"--settle", "0.2", "--rescan", "0.1"});
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    const std::string bytes = polisFile("1", "<Polis><Nr>2</Nr></Polis>");
    const int fd = ::open((received / "paused.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const size_t half = bytes.size() / 2;
    ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    // Many listings and five settle times with the file unchanged: its writer still has it.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(eventsOf(events(1)).empty());
    ASSERT_TRUE(fs::exists(received / "paused.xml")) << "taken while its writer held it";
    ASSERT_EQ(::write(fd, bytes.data() + half, bytes.size() - half),
              static_cast<ssize_t>(bytes.size() - half));
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return !eventsOf(events(1)).empty(); })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(outcomesOf(events(1)), (std::vector<std::string>{"opgeslagen"}));
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

// Whole seconds of the wall clock's now, as a share that keeps no fraction gives a file's time.
void setWholeSecondTime(int fd) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_nsec = 0;
    const timespec times[2] = {now, now};
    ::futimens(fd, times);
}

// A writer on the far side of a network share: no event of its writes reaches the watcher (it
// writes through a name in another directory, and a directory's events are those of the names
// in it), the file has its whole size from the start (as copies that reserve it have), and its
// time keeps whole seconds. Its pauses are shorter than the settle time; every look between two
// of its writes may see the same size and time.
TEST_F(WatchCliSqlite, AFileWrittenInPlaceWithoutEventsIsTakenOnlyOnceItIsStill) {
    const std::string bytes =
        polisFile("1", std::string(64 * 1024, ' ') + "<Polis><Nr>2</Nr></Polis>");
    const fs::path elsewhere = scratch / "elders";
    fs::create_directories(elsewhere);
    const int fd = ::open((elsewhere / "slow.xml").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    setWholeSecondTime(fd);
    auto watch = watcher(1, {"--settle", "0.5", "--rescan", "0.1"});
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    ASSERT_EQ(::link((elsewhere / "slow.xml").c_str(), (received / "slow.xml").c_str()), 0);
    constexpr size_t kPieces = 8;  // one every 300 ms
    const size_t piece = bytes.size() / kPieces + 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        std::this_thread::sleep_for(300ms);
        const size_t n = std::min(piece, bytes.size() - at);
        ASSERT_EQ(::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)),
                  static_cast<ssize_t>(n));
        setWholeSecondTime(fd);
        ASSERT_TRUE(fs::exists(received / "slow.xml")) << "taken while being written";
        ASSERT_TRUE(eventsOf(events(1)).empty()) << readFile(events(1));
    }
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return !eventsOf(events(1)).empty(); })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(outcomesOf(events(1)), (std::vector<std::string>{"opgeslagen"}));
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

TEST_F(WatchCliSqlite, ARefusalOfAFileThatChangedWhileItWasReadIsNotToldAndItIsTriedAgain) {
    // Unfinished, and large enough that its intake lasts while the writer goes on.
    const std::string unfinished =
        "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr>" + std::string(32 << 20, ' ');
    const fs::path elsewhere = scratch / "elders";
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "grows.xml", unfinished);
    // The watcher's first open of the file is the writer's sign to go on.
    const int opens = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, (elsewhere / "grows.xml").c_str(), IN_OPEN), 0);
    const fs::path boxes = scratch / "boxes.jsonl";
    auto watch = watcher(1, {"--boxes", boxes.string()});
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)); }));
    fs::rename(elsewhere / "grows.xml", received / "grows.xml");
    pollfd wait{opens, POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 60'000), 1) << "the watcher never opened the file";
    {
        const int fd = ::open((received / "grows.xml").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "<Polis>", 7), 7);
        ::close(fd);
    }
    ::close(opens);
    // Still unfinished once it is still: that refusal is told, once.
    ASSERT_TRUE(waitFor([&] { return !eventsOf(events(1)).empty(); })) << watch->err();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(outcomesOf(events(1)), (std::vector<std::string>{"geweigerd"}));
    const std::string boxesBefore = readFile(boxes);
    EXPECT_EQ(std::count(boxesBefore.begin(), boxesBefore.end(), '\n'), 2) << boxesBefore;

    deliver(received, "grows.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(outcomesOf(events(1)), (std::vector<std::string>{"geweigerd", "opgeslagen"}));
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}}));
}

// Entries under a name the watcher takes that are no files: what `run` refuses with a box.
struct Entry {
    const char* name;
    std::function<int(const fs::path&)> make;  // 0, or errno
    const char* text;
};

TEST_F(WatchCliSqlite, EntriesThatAreNoFilesAreToldOnceEachUntilTheyChange) {
    const std::vector<Entry> entries{
        {"map.xml", [](const fs::path& p) { return ::mkdir(p.c_str(), 0755) == 0 ? 0 : errno; },
         "Een map, geen bestand: wordt niet verwerkt"},
        {"pijp.xml", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0 ? 0 : errno; },
         "Een benoemde pijp (FIFO), geen gewoon bestand: wordt niet verwerkt"},
        {"apparaat.xml",
         [](const fs::path& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0 ? 0 : errno;
         },
         "Een apparaatbestand, geen gewoon bestand: wordt niet verwerkt"},
        {"koppeling.xml",
         [](const fs::path& p) { return ::symlink("elders.xml", p.c_str()) == 0 ? 0 : errno; },
         "Een symbolische koppeling: wordt niet verwerkt, lever het bestand zelf aan"},
    };
    std::map<std::string, std::string> expected;
    for (const Entry& entry : entries) {
        const int error = entry.make(received / entry.name);
        if (error == EPERM)
            continue;  // no device nodes without the right to make them
        ASSERT_EQ(error, 0) << entry.name;
        expected[(received / entry.name).string()] = entry.text;
    }
    const fs::path boxes = scratch / "boxes.jsonl";
    auto watch = watcher(1, {"--rescan", "0.1", "--boxes", boxes.string()});
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == expected.size(); }))
        << watch->err();
    // Many listings later, each still once.
    std::this_thread::sleep_for(800ms);
    std::map<std::string, std::string> told;
    for (const Json& line : eventsOf(events(1))) {
        EXPECT_EQ(line["outcome"], "overgeslagen") << line.dump();
        EXPECT_EQ(line["failure"], 75);
        EXPECT_EQ(line["retry"], false);
        EXPECT_EQ(line["rows"], Json::object());
        EXPECT_TRUE(told.emplace(line["file"], line["text"]).second) << line.dump();
    }
    EXPECT_EQ(told, expected);
    EXPECT_EQ(readFile(boxes), "");

    // The pipe becomes a map: another entry, told again; the map goes and a file takes its
    // name: it is stored.
    fs::remove(received / "pijp.xml");
    fs::create_directory(received / "pijp.xml");
    fs::remove(received / "map.xml");
    deliver(received, "map.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == expected.size() + 2; }))
        << watch->err();
    std::this_thread::sleep_for(500ms);
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    const std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), expected.size() + 2);
    std::map<std::string, std::string> later;
    for (size_t i = expected.size(); i < lines.size(); ++i)
        later[lines[i]["file"]] = lines[i]["outcome"];
    EXPECT_EQ(later, (std::map<std::string, std::string>{
                         {(received / "pijp.xml").string(), "overgeslagen"},
                         {(received / "map.xml").string(), "opgeslagen"}}));
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}}));
}

// The sender renames a newer version over the file just as the watcher takes the stored one
// away (a fault of the platform preloaded into the watcher): the newer one comes back under
// its name and is stored at once.
TEST_F(WatchCliSqlite, ANewerVersionDeliveredAsTheOlderIsTakenAwayIsStoredAtOnce) {
    writeFile(scratch / "nieuw", polisFile("2"));
    const char* asan = std::getenv("ASAN_OPTIONS");
    auto watch =
        watcher(1, {},
                {std::string("LD_PRELOAD=") + QUANDREL_PLATFORM_FAULTS,
                 std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0",
                 "QUANDREL_FAULT_BEFORE_TAKE=rename:" + (scratch / "nieuw").string() + ":" +
                     (received / "a.xml").string()});
    deliver(received, "a.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0) << watch->err();
    for (const Json& line : eventsOf(events(1))) {
        EXPECT_EQ(line["outcome"], "opgeslagen") << line.dump();
        EXPECT_EQ(line["file"], (received / "a.xml").string());
    }
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
    EXPECT_EQ(filesIn(received), 0);
    EXPECT_EQ(readFile(processed / "a.xml"), polisFile("2"));
}

TEST_F(WatchCliSqlite, ARestartedWatcherAddsToItsEventsFile) {
    for (int run = 1; run <= 2; ++run) {
        auto watch = watcher(1);
        deliver(received, "f" + std::to_string(run) + ".xml", polisFile(std::to_string(run)));
        ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == static_cast<size_t>(run); }))
            << watch->err();
        watch->signal(SIGTERM);
        EXPECT_EQ(watch->wait(), 0);
    }
    const std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["file"], (received / "f1.xml").string());
    EXPECT_EQ(lines[1]["file"], (received / "f2.xml").string());
}

// A small file system the test mounts (which takes root), filled up and emptied again.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& where) : where_(where) {
        fs::create_directories(where);
        mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes every byte that is left.
    void fill() {
        const int fd = ::open((where_ / "vulsel").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(4096, 'v');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    void empty() { fs::remove(where_ / "vulsel"); }

  private:
    fs::path where_;
    bool mounted_ = false;
};

// Where the disk that fills up lies, and the failure the watcher meets there.
struct FullPlace {
    const char* name;
    bool database;  // the database's disk, else the processed directory's
    int failure;
};

void PrintTo(const FullPlace& place, std::ostream* out) {
    *out << place.name;
}

class WatchCliFullDisk : public WatchBase, public ::testing::WithParamInterface<FullPlace> {};

TEST_P(WatchCliFullDisk, AFileMeetingAFullDiskWaitsAndIsStoredWhenThereIsRoomAgain) {
    const fs::path where = GetParam().database ? scratch / "schijf" : processed;
    SmallDisk disk(where);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small disk (this test needs root)";
    fs::create_directories(scratch / "schijf");
    db = std::make_unique<TestDatabase>(Engine::Sqlite, scratch / "schijf" / "db.sqlite");
    Process init({"init", "--database", db->location()}, scratch / "init");
    ASSERT_EQ(init.wait(), 0) << init.err();
    auto watch = watcher(1);
    deliver(received, "eerste.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();

    disk.fill();
    deliver(received, "tweede.xml", polisFile("2", std::string(64 << 10, ' ')));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    // Tried again after 1 s and 2 s, the disk still full: no more lines, the file kept.
    std::this_thread::sleep_for(3500ms);
    std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["outcome"], "uitgesteld") << lines[1].dump();
    EXPECT_EQ(lines[1]["failure"], GetParam().failure) << lines[1].dump();
    EXPECT_EQ(lines[1]["retry"], true);
    EXPECT_TRUE(fs::exists(received / "tweede.xml"));

    disk.empty();
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 3; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(eventsOf(events(1))[2]["outcome"], "opgeslagen");
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
    EXPECT_FALSE(fs::exists(received / "tweede.xml"));
    // A failure under the database is met with a new connection.
    EXPECT_EQ(watch->err().find("weer verbonden") != std::string::npos, GetParam().database)
        << watch->err();
}

INSTANTIATE_TEST_SUITE_P(, WatchCliFullDisk,
                         ::testing::Values(FullPlace{"TheDatabasesDisk", true, 3043},
                                           FullPlace{"TheProcessedDirectorysDisk", false, 61}),
                         [](const auto& info) { return std::string(info.param.name); });

// The server ends the file's transaction every time, as it does a deadlock's or a serialization
// conflict's loser, until the test lets it be.
class WatchCliTransactionRetry : public WatchBase,
                                 public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        prepare(Engine::Postgres);
    }
};

TEST_P(WatchCliTransactionRetry, ATransactionTheServerKeepsEndingIsTriedAgainLater) {
    auto watch = watcher(1);
    deliver(received, "eerste.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    db->query(std::string("CREATE FUNCTION ended() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "RAISE EXCEPTION 'ended for another' USING ERRCODE = '") +
              GetParam() + "'; END $$");
    db->query(
        "CREATE TRIGGER ended BEFORE INSERT ON \"Polis\" FOR EACH ROW EXECUTE FUNCTION "
        "ended()");
    deliver(received, "tweede.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 2; })) << watch->err();
    std::this_thread::sleep_for(1500ms);
    std::vector<Json> lines = eventsOf(events(1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["outcome"], "uitgesteld") << lines[1].dump();
    EXPECT_EQ(lines[1]["retry"], true);
    EXPECT_TRUE(fs::exists(received / "tweede.xml"));

    db->query("DROP TRIGGER ended ON \"Polis\"");
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 3; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(eventsOf(events(1))[2]["outcome"], "opgeslagen");
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
}

INSTANTIATE_TEST_SUITE_P(, WatchCliTransactionRetry, ::testing::Values("40P01", "40001"),
                         [](const auto& info) {
                             return std::string(info.param) == "40P01" ? "Deadlock"
                                                                       : "SerializationFailure";
                         });

// A datagram socket standing in for systemd's notify socket.
class NotifySocket {
  public:
    explicit NotifySocket(const fs::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        timeval wait{0, 200'000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~NotifySocket() { ::close(fd_); }
    // The messages that came so far, in order.
    std::vector<std::string>& messages() {
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            messages_.emplace_back(buffer, static_cast<size_t>(got));
        return messages_;
    }

  private:
    fs::path path_;
    int fd_ = -1;
    std::vector<std::string> messages_;
};

TEST_F(WatchCliSqlite, TellsTheServiceManagerReadyItsStatusAndStopping) {
    NotifySocket notify(scratch / "notify");
    auto watch = watcher(1, {}, {"NOTIFY_SOCKET=" + (scratch / "notify").string()});
    ASSERT_TRUE(waitFor([&] { return !notify.messages().empty(); })) << watch->err();
    EXPECT_EQ(notify.messages().front(), "READY=1\nSTATUS=opgeslagen 0, mislukt 0, wachtend 0");
    deliver(received, "a.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    const std::vector<std::string>& messages = notify.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "STATUS=opgeslagen 1, mislukt 0, wachtend 0, laatste a.xml"),
              messages.end());
    EXPECT_EQ(messages.back(), "STOPPING=1");
}

TEST_F(WatchCliSqlite, PingsTheWatchdogWhileIdleOnlyWhenTheUnitAsksForIt) {
    // The listing comes only every 30 s: the pings must come from the loop's own waking.
    const std::string socket = "NOTIFY_SOCKET=" + (scratch / "notify").string();
    const struct {
        const char* what;
        std::vector<std::string> watchdog;
        bool asked;
    } cases[] = {
        {"WatchdogSec set", {"WATCHDOG_USEC=400000"}, true},
        {"no watchdog", {}, false},
        // A watchdog set for another process (the service manager names the one it watches).
        {"another process's watchdog", {"WATCHDOG_USEC=400000", "WATCHDOG_PID=1"}, false},
        {"an interval that is no number", {"WATCHDOG_USEC=400ms"}, false},
    };
    for (const auto& [what, watchdog, asked] : cases) {
        SCOPED_TRACE(what);
        NotifySocket notify(scratch / "notify");
        std::vector<std::string> environment{socket};
        environment.insert(environment.end(), watchdog.begin(), watchdog.end());
        auto watch = watcher(1, {"--rescan", "30"}, environment);
        ASSERT_TRUE(waitFor([&] { return !notify.messages().empty(); })) << watch->err();
        std::this_thread::sleep_for(1500ms);
        watch->signal(SIGTERM);
        EXPECT_EQ(watch->wait(), 0) << watch->err();
        const std::vector<std::string>& messages = notify.messages();
        const auto pings = std::count(messages.begin(), messages.end(), "WATCHDOG=1");
        if (asked) {
            // One at least every 200 ms (half the interval) over one and a half idle seconds.
            EXPECT_GE(pings, 6);
        } else {
            EXPECT_EQ(pings, 0);
        }
        fs::remove(scratch / "notify");
    }
}

TEST_F(WatchCliSqlite, ReopensItsEventsAndLogFilesOnSighup) {
    const fs::path log = scratch / "watch.log";
    auto watch = watcher(1, {"--log", log.string()});
    deliver(received, "a.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    // As logrotate moves them aside.
    fs::rename(events(1), scratch / "events1.jsonl.1");
    fs::rename(log, scratch / "watch.log.1");
    watch->signal(SIGHUP);
    // The loop reads the signal and opens both files anew by their names.
    ASSERT_TRUE(waitFor([&] { return fs::exists(events(1)) && fs::exists(log); })) << watch->err();
    deliver(received, "b.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    EXPECT_TRUE(watch->running());
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0) << watch->err();
    const std::vector<Json> before = eventsOf(scratch / "events1.jsonl.1");
    const std::vector<Json> after = eventsOf(events(1));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(before[0]["file"], (received / "a.xml").string());
    EXPECT_EQ(after[0]["file"], (received / "b.xml").string());
    EXPECT_NE(readFile(log).find("gestopt"), std::string::npos) << readFile(log);
    EXPECT_EQ(readFile(scratch / "watch.log.1").find("gestopt"), std::string::npos);
}

TEST_F(WatchCliPostgres, ReconnectsAfterItsBackendIsTerminatedAndGoesOn) {
    auto watch = watcher(1);
    deliver(received, "before.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    ASSERT_GT(db->endOtherSessions(), 0);
    deliver(received, "after.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsWith(eventsOf(events(1)), "opgeslagen") == 2; }))
        << watch->err();
    EXPECT_TRUE(watch->running());
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
    EXPECT_NE(watch->err().find("weer verbonden"), std::string::npos) << watch->err();
}

TEST_F(WatchCliPostgres, AFileThatMeetsTheLostSessionIsToldPostponedOnceThenStored) {
    auto watch = watcher(1);
    deliver(received, "before.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events(1)).size() == 1; })) << watch->err();
    db->endOtherSessions();
    deliver(received, "after.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsWith(eventsOf(events(1)), "opgeslagen") == 2; }))
        << watch->err();
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    std::vector<std::string> outcomes;
    for (const Json& line : eventsOf(events(1))) {
        if (line["file"] == (received / "after.xml").string())
            outcomes.push_back(line["outcome"]);
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"uitgesteld", "opgeslagen"}));
}

// The server itself stopped under a running watcher, and started again a while later: the file
// that arrived meanwhile waits, the watcher reconnects and stores it, and exits 0 on SIGTERM.
TEST(WatchCliServerRestart, AWatcherOutlivesItsServersRestartAndStoresEveryFileOnce) {
    if (const std::string why = PrivateServer::whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const ScratchDir scratch;
    const fs::path received = scratch / "inbox" / "ontvangen";
    fs::create_directories(received);
    fs::create_directories(scratch / "inbox" / "verwerkt");
    PrivateServer server;
    Process init({"init", "--database", server.uri()}, scratch / "init");
    ASSERT_EQ(init.wait(), 0) << init.err();
    const fs::path events = scratch / "events.jsonl";
    Process watch({"watch", "--database", server.uri(), "--input", received.string(), "--events",
                   events.string(), "--settle", "0.1", "--rescan", "0.5"},
                  scratch / "watch");
    deliver(received, "voor.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return eventsOf(events).size() == 1; })) << watch.err();

    server.stop();
    deliver(received, "tijdens.xml", polisFile("2"));
    std::this_thread::sleep_for(1500ms);  // tried and refused at least once meanwhile
    EXPECT_TRUE(fs::exists(received / "tijdens.xml"));
    server.start();
    ASSERT_TRUE(waitFor([&] { return !fs::exists(received / "tijdens.xml"); })) << watch.err();
    EXPECT_TRUE(watch.running());
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err();

    EXPECT_EQ(server.query("SELECT \"Nr\", count(*) FROM \"Polis\" GROUP BY 1 ORDER BY 1"),
              "1|1\n2|1\n");
}

// A server without fsync (the private server's default): the watcher says so once, in a line on
// standard error and in its log, and works on; no box.
TEST(WatchCliServerWarning, AWatcherWarnsOnceOfAServerThatMayLoseCommits) {
    if (const std::string why = PrivateServer::whyUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const ScratchDir scratch;
    const fs::path received = scratch / "inbox" / "ontvangen";
    fs::create_directories(received);
    fs::create_directories(scratch / "inbox" / "verwerkt");
    PrivateServer server;
    Process init({"init", "--database", server.uri()}, scratch / "init");
    ASSERT_EQ(init.wait(), 0) << init.err();
    const fs::path log = scratch / "log.txt", boxes = scratch / "boxes.jsonl";
    Process watch({"watch", "--database", server.uri(), "--input", received.string(), "--log",
                   log.string(), "--boxes", boxes.string(), "--settle", "0.1"},
                  scratch / "watch");
    deliver(received, "a.xml", polisFile("1"));
    ASSERT_TRUE(waitFor([&] { return !fs::exists(received / "a.xml"); })) << watch.err();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait(), 0) << watch.err();
    const std::string warning =
        "waarschuwing: de databaseserver draait met fsync = off: een crash van de server kan "
        "bestanden kwijtraken die als opgeslagen zijn gemeld; zet fsync en full_page_writes aan "
        "in postgresql.conf";
    for (const std::string& text : {watch.err(), readFile(log)}) {
        size_t count = 0;
        for (size_t at = text.find("waarschuwing"); at != std::string::npos;
             at = text.find("waarschuwing", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << text;
        EXPECT_NE(text.find(warning), std::string::npos) << text;
    }
    EXPECT_TRUE(watch.err().starts_with("quandrel-upload: " + warning + "\n")) << watch.err();
    EXPECT_EQ(readFile(boxes).find("waarschuwing"), std::string::npos) << readFile(boxes);
}

}  // namespace
}  // namespace quandrel::testing
