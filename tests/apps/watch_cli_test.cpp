// quandrel-upload watch as a service runs: real processes on a real received directory, files
// delivered while they run, databases of both engines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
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
    // Its failure box once, among the boxes of both files.
    std::vector<Json> shown;
    std::istringstream boxText(readFile(boxes));
    for (std::string line; std::getline(boxText, line);)
        shown.push_back(Json::parse(line));
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const Json& box) {
                                return box == Json{{"title", "StoreXML: Foutje CONTRACT "},
                                                   {"prompt",
                                                    "3315 - Het veld mag geen lege tekenreeks "
                                                    "zijn (Polis.Nr)"},
                                                   {"code", 0},
                                                   {"answer", 1}};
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
    EXPECT_EQ(lines[0]["failure"], 0);  // a table that could not be opened: the boxes say why
    EXPECT_EQ(lines[0]["retry"], true);
    EXPECT_EQ(lines[1]["outcome"], "opgeslagen") << lines[1].dump();
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}}));
    // The lock's question (answered no) and the failure's boxes once, then the success box.
    std::vector<std::string> titles;
    std::istringstream text(readFile(boxes));
    for (std::string line; std::getline(text, line);)
        titles.push_back(Json::parse(line)["title"]);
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
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "WatchdogSec set" : "no watchdog");
        NotifySocket notify(scratch / "notify");
        std::vector<std::string> environment{socket};
        if (asked)
            environment.push_back("WATCHDOG_USEC=400000");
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
    const Rows ended = db->query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
        "current_database() AND pid <> pg_backend_pid()");
    ASSERT_FALSE(ended.empty());
    deliver(received, "after.xml", polisFile("2"));
    ASSERT_TRUE(waitFor([&] { return eventsWith(eventsOf(events(1)), "opgeslagen") == 2; }))
        << watch->err();
    EXPECT_TRUE(watch->running());
    watch->signal(SIGTERM);
    EXPECT_EQ(watch->wait(), 0);
    EXPECT_EQ(polisCounts(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
    EXPECT_NE(watch->err().find("weer verbonden"), std::string::npos) << watch->err();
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

}  // namespace
}  // namespace quandrel::testing
