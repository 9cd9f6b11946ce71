/*
 * Runs the service that takes files from a directory once they are complete. Names come in from
 * the inbox's events and from periodic listings, wait in queue_ until they are due, and go one at
 * a time through take(), whose outcome decides whether a name is finished, refused or postponed. A
 * lost database sets reconnectAt_, which holds back the intake until reconnect() succeeds. All of
 * this happens in the loop of run(), which sleeps in wait() between passes. runWatch() opens what
 * the service needs beforehand, so that a problem at the start ends the command before the loop
 * begins.
 */
#include "watch_command.h"

#include <poll.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>

#include "common/failure_numbers.h"
#include "console_session.h"
#include "database_link.h"
#include "dutch_help.h"
#include "event_journal.h"
#include "exit_status.h"
#include "inbox_watcher.h"
#include "intake_target.h"
#include "messages/alg.h"
#include "messages/failure_line.h"
#include "missing_directory.h"
#include "output_guard.h"
#include "passed_over.h"
#include "progress_line.h"
#include "retry_rule.h"
#include "service_notifier.h"
#include "settle_queue.h"
#include "stop_signals.h"
#include "xmlimport/lees_xml.h"

namespace quandrel::apps {
namespace {

constexpr const char* kWatchNotes =
    "Neemt een bestand pas als het af is: gesloten na schrijven of in de map hernoemd, en met "
    "grootte en wijzigingstijd --settle seconden stil. Namen die met een punt beginnen of op "
    ".tmp of .part eindigen worden overgeslagen: lever aan onder zo'n naam en hernoem daarna. "
    "Een geweigerd bestand wordt pas opnieuw geprobeerd als het verandert; bij een fout van de "
    "omgeving (vergrendeling, volle schijf, verbinding weg) na een pauze.\n"
    "\n"
    "Voorbeelden:\n"
    "  quandrel-upload watch --database /data/quandrel.sqlite --input /data/ontvangen "
    "--events -\n"
    "  quandrel-upload watch --config /etc/quandrel/ontvangen.conf\n"
    "\n"
    "Afsluitstatus: 0 na SIGTERM of SIGINT (4 als er uitvoer verloren ging), 2 bij een "
    "gebruiksfout, een fout in het configuratiebestand, of als map of database bij de start "
    "niet bruikbaar is.";

using Clock = SettleQueue::Clock;

// How long no file may fall due before the journal's batch is ended.
constexpr auto kQuiet = std::chrono::seconds(1);

// Goes through a duration of doubles so that fractions survive: 0.5 becomes half a second in the
// clock's own ticks.
Clock::duration seconds(double value) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
}

// A file name as a status line and systemd's STATUS may hold it: no control characters, which
// would break the line (or, for systemd, start another assignment).
std::string printable(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return shown;
}

// A failure a file met, kept so that the same failure at the next try is not told again: its
// number (0 when stored), or one of the two marks below.
constexpr int32_t kNotYetTold = -1;
constexpr int32_t kDatabaseLostTold = -2;  // the database lost: told once, whatever its number

// What is remembered of a file between tries. take() drops the entry once the file is stored,
// refused or found gone, so a later file by the same name starts with a fresh pause and is told
// again.
struct Reported {
    int32_t number = 0;
    GrowingPause pause;
};

// The members are built in the order of their declaration. stop_ comes before the watcher, the
// queue and the link, so the stop signals are already blocked while those are set up.
class WatchService {
  public:
    // The parameter directory is moved from at once, so the members after it are built from
    // directory_, which must stay declared before them.
    WatchService(const WatchOptions& options, std::string directory, const OpenedDatabase& opened,
                 ConsoleSession& session, std::unique_ptr<EventJournal> events,
                 std::unique_ptr<std::ofstream> log)
        : options_(options),
          directory_(std::move(directory)),
          session_(session),
          events_(std::move(events)),
          log_(std::move(log)),
          inbox_(directory_),
          queue_(directory_, seconds(options.settleSeconds), std::random_device{}()),
          passedOver_(directory_),
          link_(options.database, opened),
          rescan_(seconds(options.rescanSeconds)),
          line_(0) {}

    int run();

  private:
    void say(const std::string& text);
    void writeLog();
    void takeEvents(Clock::time_point now);
    void rescan(Clock::time_point now);
    void tellPassedOver(const std::vector<std::string>& names);
    void take(const std::string& name);
    bool settlesAnew(const std::string& name, const FileVersion& read, Clock::time_point now);
    void reconnect(Clock::time_point now);
    void wait(Clock::time_point until);
    void reopenFiles();
    std::string status() const;
    void showStatus();

    // Held by reference, as is session_: the caller keeps both alive until run() has returned.
    const WatchOptions& options_;
    std::string directory_;
    ConsoleSession& session_;
    std::unique_ptr<EventJournal> events_;
    std::unique_ptr<std::ofstream> log_;
    StopSignals stop_;
    InboxWatcher inbox_;
    SettleQueue queue_;
    PassedOver passedOver_;
    DatabaseLink link_;
    ServiceNotifier notifier_;
    Clock::duration rescan_;
    // Set by each rescan(), and brought forward to the present when events were lost.
    Clock::time_point nextRescan_;
    ProgressLine line_;
    std::unordered_map<std::string, Reported> reported_;
    // Set while the database is lost: when the next attempt to open it is due.
    std::optional<Clock::time_point> reconnectAt_;
    GrowingPause reconnectPause_;
    // Attempts to reopen the database since the present loss; it appears in the messages.
    int attempts_ = 0;
    // Set by each intake and cleared by run() once it has ended the batch.
    bool batchOpen_ = false;
    // Lets a directory that stays unreadable be told once, and its recovery once.
    bool listingFailed_ = false;
    long stored_ = 0;
    // Counts refusals only; a postponed file is not in it.
    long failed_ = 0;
    std::string last_;
};

// --quiet silences the standard error only; the log file still gets the text. The progress line is
// cleared first, so that the message does not end up behind it.
void WatchService::say(const std::string& text) {
    if (!options_.quiet) {
        line_.clear();
        std::cerr << "quandrel-upload: " << text << "\n";
    }
    if (log_) {
        *log_ << text << "\n";
        log_->flush();
    }
}

// The messages the intake logged go to the --log file as they come, and leave the window's log,
// which would otherwise only be trimmed.
void WatchService::writeLog() {
    auto& log = messages::alg().log();
    if (log_ && !log.text().empty()) {
        *log_ << log.text();
        // Flushed before the test, because a full disk may show only when the buffer is written
        // out. After a failure the file is given up and later calls skip it.
        log_->flush();
        if (!*log_) {
            noteLostOutput("kan " + options_.logFile + " niet schrijven");
            log_.reset();
        }
    }
    // Cleared with or without a log file, so that the text does not pile up while the service
    // runs.
    log.clear();
}

std::string WatchService::status() const {
    std::string text = "opgeslagen " + std::to_string(stored_) + ", mislukt " +
                       std::to_string(failed_) + ", wachtend " + std::to_string(queue_.waiting());
    if (reconnectAt_)
        text += ", database niet bereikbaar";
    if (!last_.empty())
        text += ", laatste " + printable(last_);
    return text;
}

void WatchService::showStatus() {
    const std::string text = status();
    line_.show(text);
    notifier_.status(text);
}

void WatchService::takeEvents(Clock::time_point now) {
    for (const InboxEvent& event : inbox_.events()) {
        switch (event.kind) {
            case InboxEvent::Kind::Finished:
                // The true tells the queue that the file was seen to be finished; the notices from
                // a listing come without it.
                queue_.notice(event.name, now, true);
                break;
            case InboxEvent::Kind::Writing:
                queue_.writing(event.name);
                break;
            case InboxEvent::Kind::Gone:
                queue_.gone(event.name);
                break;
            case InboxEvent::Kind::Lost:
                // What the lost events said, a listing finds; no writer can be vouched for.
                queue_.forgetWriters(now);
                // Makes the listing due at once: run() tests nextRescan_ right after its first
                // takeEvents(), and after its second one wait() gets a moment that has passed and
                // does not sleep.
                nextRescan_ = now;
                break;
        }
    }
}

void WatchService::rescan(Clock::time_point now) {
    // Set before the listing is tried, so that a directory that cannot be read is tried again
    // after the full interval and not in every pass.
    nextRescan_ = now + rescan_;
    try {
        const std::vector<std::string> names = inbox_.list();
        queue_.keepOnly(names);
        for (const std::string& name : names)
            queue_.notice(name, now);
        tellPassedOver(names);
        if (listingFailed_)
            say("de invoermap " + directory_ + " is weer te lezen");
        listingFailed_ = false;
    } catch (const std::system_error& e) {
        if (!listingFailed_)
            say("kan de invoermap niet lezen: " + std::string(e.what()) +
                "; nieuwe pogingen bij elk doorzoeken");
        listingFailed_ = true;
    }
}

// What `run` would refuse with a box for not being a file: one event line each, no box.
void WatchService::tellPassedOver(const std::vector<std::string>& names) {
    // The names are offered to passedOver_ also when there is no journal; only the recording is
    // skipped then.
    for (const auto& [name, reason] : passedOver_.news(names)) {
        if (!events_)
            continue;
        FileEvent event;
        event.time = std::chrono::system_clock::now();
        event.file = directory_ + "/" + name;
        event.outcome = FileEvent::kPassedOver;
        event.failure = failures::kPathFileAccess;
        event.text = reason;
        events_->record(event);
    }
}

// Whether the name holds another version than the one read: one the sender had not finished
// then (a writer the events do not show, as on a network share). It settles anew, and what
// became of the version read is not told.
bool WatchService::settlesAnew(const std::string& name, const FileVersion& read,
                               Clock::time_point now) {
    // A file that is gone counts as not changed, and the caller goes on with the outcome it has.
    // Only a different version that is present puts the name back in the queue.
    const std::optional<FileVersion> there = versionOf(directory_ + "/" + name);
    if (!there || *there == read)
        return false;
    queue_.notice(name, now);
    return true;
}

// One try at one file: note its version, run the intake with the boxes held back, turn the outcome
// into an event and a place in the queue, then release or drop what was held. tell is false when
// the same failure was told at the previous try, or when the outcome no longer concerns the file
// that is there now.
void WatchService::take(const std::string& name) {
    const std::string path = directory_ + "/" + name;
    const auto found = reported_.find(name);
    // Must be read before the intake. settlesAnew() compares it with the version found afterwards;
    // read later, a change made during the intake would go unseen.
    const std::optional<FileVersion> read = versionOf(path);
    if (!read) {
        // Another importer took it since the look.
        queue_.gone(name);
        if (found != reported_.end())
            reported_.erase(found);
        return;
    }
    // Copied before the switch, which overwrites the number and may add an entry. A new entry
    // starts at 0, so only this copy can tell a first try from a repeated one.
    const int32_t reportedNumber = found == reported_.end() ? kNotYetTold : found->second.number;
    last_ = name;
    showStatus();

    ConsoleBoxes& boxes = session_.boxes();
    // Whether the boxes of this try may be shown is known only after the outcome; release() below
    // settles it.
    boxes.holdBack();
    const Clock::time_point start = Clock::now();
    xmlimport::IntakeOutcome outcome;
    Variant file = path;
    xmlimport::LeesXML(link_.number(), file, outcome);
    if (!outcome.done())
        messages::logFailureLine("Niet verwerkt", outcome.failure);
    // Set whatever the outcome. At worst run() ends a batch that has nothing in it.
    batchOpen_ = true;
    FileEvent event;
    // The event carries the calendar time; the elapsed time and the due times below use the
    // queue's own clock.
    event.time = std::chrono::system_clock::now();
    const Clock::time_point end = Clock::now();
    event.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
    event.file = path;
    event.failure = outcome.failure.number;
    event.text = outcome.failure.description;
    event.subject = outcome.failure;
    event.rows = outcome.rowsPerTable;

    using Kind = xmlimport::IntakeOutcome::Kind;
    bool tell = true;
    switch (outcome.kind) {
        case Kind::Stored:
        case Kind::AlreadyStored:
            event.outcome =
                outcome.kind == Kind::Stored ? FileEvent::kStored : FileEvent::kFinished;
            ++stored_;
            queue_.finished(name);
            reported_.erase(name);
            break;
        case Kind::StoredElsewhere:
            event.outcome = FileEvent::kElsewhere;
            queue_.finished(name);
            reported_.erase(name);
            break;
        case Kind::StoredNotDeleted: {
            // Stored; the source stays, and the next intake only deletes it: a matter of the
            // directory's rights, tried again after a pause.
            event.outcome = FileEvent::kNotDeleted;
            event.retry = true;
            Reported& report = reported_[name];
            // A first try that ends with number 70 meets kNotYetTold, so it is told and counted.
            // The next one with 70 finds 70, stays silent and leaves the count alone.
            tell = reportedNumber != event.failure;
            if (tell)
                ++stored_;
            report.number = event.failure;
            queue_.postpone(name, end + report.pause.next());
            break;
        }
        case Kind::Refused:
        case Kind::DatabaseLost: {
            if (outcome.kind == Kind::Refused && !versionOf(path)) {
                // Gone while it was read: another importer has it.
                event.outcome = FileEvent::kElsewhere;
                event.failure = 0;
                event.text.clear();
                event.subject = {};
                tell = false;
                queue_.finished(name);
                reported_.erase(name);
                break;
            }
            const FailureSide side = sideOfOutcome(outcome);
            // Has to be asked before the file is marked as refused, since a refused file is left
            // alone until it changes, and here it has changed already. It also puts the name back
            // in the queue itself, so nothing else is done with it.
            if (side == FailureSide::File && settlesAnew(name, *read, end)) {
                tell = false;
                break;
            }
            if (side == FailureSide::File) {
                event.outcome = FileEvent::kRefused;
                ++failed_;
                queue_.refused(name);
                reported_.erase(name);
                break;
            }
            // From here on the cause lies outside the file, so the name stays queued and only the
            // moment of the next try differs.
            event.outcome = FileEvent::kPostponed;
            event.retry = true;
            Reported& report = reported_[name];
            // A lost connection may give another number at each try. Under the one mark, 3024
            // followed by 3146 is still told once.
            const int32_t number =
                outcome.kind == Kind::DatabaseLost ? kDatabaseLostTold : event.failure;
            tell = reportedNumber != number;
            report.number = number;
            if (side == FailureSide::Database) {
                // Tried again as soon as the database is back.
                queue_.postpone(name, end);
                // Only the first file to meet the loss starts the count. With the moment set to
                // end, the next pass of run() makes the first attempt without a pause.
                if (!reconnectAt_) {
                    reconnectAt_ = end;
                    attempts_ = 0;
                }
            } else {
                // Each repeated failure asks the file's own pause for its next length, so one
                // troublesome file does not slow down the others.
                queue_.postpone(name, end + report.pause.next());
            }
            break;
        }
    }
    boxes.release(tell);
    if (const std::optional<std::string> missing = missingProcessedDirectory(path, outcome);
        tell && missing)
        say(missingDirectoryText(*missing));
    // The journal follows the same rule as the boxes: a repeated failure adds no line.
    if (tell && events_)
        events_->record(event);
    // Runs also when tell is false, so the log file gets what the intake logged at every try.
    writeLog();
    showStatus();
}

// Tries once to reopen the database. After a failure reconnectAt_ stays set, to a later moment,
// and the intake remains on hold.
void WatchService::reconnect(Clock::time_point now) {
    ++attempts_;
    const std::string where = shownLocation(link_.location());
    if (const std::optional<FailureRecord> failure = link_.reopen()) {
        const auto pause = reconnectPause_.next();
        reconnectAt_ = now + pause;
        say("database " + where + " niet bereikbaar (poging " + std::to_string(attempts_) +
            "): " + failure->description + " (fout " + std::to_string(failure->number) +
            "); volgende poging over " + std::to_string(pause.count()) + " s");
        return;
    }
    say("database " + where + " weer verbonden (poging " + std::to_string(attempts_) + ")");
    // Without this moment run() goes on to the due files in the same pass, among them those
    // postponed by the loss. The pause starts over for a next loss.
    reconnectAt_.reset();
    reconnectPause_.reset();
}

void WatchService::wait(Clock::time_point until) {
    const auto now = Clock::now();
    int timeout = 0;
    if (until > now) {
        // Rounded up: 0.4 ms would otherwise become a timeout of 0, and the loop would spin until
        // the moment had come. The cap of a minute only costs an extra pass when the moment is
        // further away.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        timeout = static_cast<int>(std::min<long long>(ms, 60'000));
    }
    // May shorten the sleep further, so that the loop comes round to notifier_.alive() in time.
    if (const auto longest = notifier_.longestWait())
        timeout = static_cast<int>(std::min<long long>(timeout, longest->count()));
    // When the watcher has no descriptor only the first entry is polled, and new files are found
    // by the listings. The result of poll() is not needed, because each pass looks at every source
    // itself.
    pollfd fds[2] = {{stop_.descriptor(), POLLIN, 0}, {inbox_.descriptor(), POLLIN, 0}};
    ::poll(fds, inbox_.descriptor() >= 0 ? 2 : 1, timeout);
}

// After logrotate moved the events and log files aside (SIGHUP): new ones by the same names.
void WatchService::reopenFiles() {
    if (events_)
        events_->reopen();
    if (log_) {
        // Closed and cleared first, so that an error left from the old file does not count against
        // the new one. Opening to append keeps what is there if the file was not moved.
        log_->close();
        log_->clear();
        log_->open(options_.logFile, std::ios::binary | std::ios::app);
        if (!*log_) {
            noteLostOutput("kan " + options_.logFile + " niet opnieuw openen");
            log_.reset();
        }
    }
}

// Each pass handles reopening, events, the listing, the database and the due files in that order,
// then works out how long to sleep. The first listing is done before the service reports itself
// ready.
int WatchService::run() {
    // Events first, then the listing: a file that arrives in between is in one or the other.
    session_.boxes().setProgress(&line_);
    Clock::time_point now = Clock::now();
    rescan(now);
    notifier_.ready(status());
    say("bewaakt " + directory_ + " (database " + shownLocation(options_.database) + ")");
    showStatus();
    while (!stop_.requested()) {
        notifier_.alive();
        if (stop_.reopenAsked())
            reopenFiles();
        now = Clock::now();
        takeEvents(now);
        if (now >= nextRescan_)
            rescan(now);
        // Comes before the due files, so that a restored database is used in this same pass.
        if (reconnectAt_ && now >= *reconnectAt_)
            reconnect(now);
        if (!reconnectAt_) {
            for (const std::string& name : queue_.due(now)) {
                // Looked at between files, as an intake is not broken off. take() may itself set
                // reconnectAt_, and the remaining names would then meet the same lost database;
                // they stay in the queue.
                if (stop_.requested() || reconnectAt_)
                    break;
                take(name);
            }
        }
        // The intakes may have taken long, so the time and the events are refreshed before the
        // next due moment is asked.
        now = Clock::now();
        takeEvents(now);
        std::optional<Clock::time_point> next = queue_.nextDue();
        // With kQuiet at one second, a file due in 5 s lets the batch end now, while one due in
        // half a second keeps it open.
        if (batchOpen_ && (!next || *next > now + kQuiet)) {
            // The directory is quiet: the deleted sources' journal entries go now. While files
            // keep coming the intake lets them go every few dozen files; a batch per file would
            // add a directory flush and a commit to each.
            xmlimport::EndIntakeBatch();
            batchOpen_ = false;
        }
        // Replaces the queue's moment instead of taking the earlier one. Files postponed by the
        // loss are due already, and with their moment wait() would return at once, over and over.
        if (reconnectAt_)
            next = *reconnectAt_;
        // The earliest moment wins: a listing due in 30 s and a file due in 2 s give a sleep of 2
        // s, unless a signal or an event comes first.
        Clock::time_point until = nextRescan_;
        if (next && *next < until)
            until = *next;
        wait(until);
    }
    notifier_.stopping();
    say("gestopt: " + status());
    // Also entries that waited when the connection was lost and moved to the new one.
    xmlimport::EndIntakeBatch();
    // After the end of the batch, so that anything logged there still reaches the log file.
    writeLog();
    line_.clear();
    // The session outlives this service, so it must not keep a pointer to line_.
    session_.boxes().setProgress(nullptr);
    return kAllStored;
}

}  // namespace

// CLI11 writes into options while it parses, so the caller must keep that object alive until then.
CLI::App* addWatchCommand(CLI::App& app, WatchOptions& options) {
    auto* watch = app.add_subcommand(
        "watch",
        "Bewaakt een ontvangen-map en verwerkt elk bestand zodra het compleet is, tot SIGTERM "
        "of SIGINT.");
    watch->footer(kWatchNotes);
    watch->add_option("--database", options.database, "de database (zie init); moet al bestaan")
        ->required();
    watch->add_option("--input", options.input, "de ontvangen-map die bewaakt wordt")->required();
    // The check runs before the function and lets through just the two words, which is what allows
    // the result of parseAnswerPolicy() to be used without a test.
    watch
        ->add_option_function<std::string>(
            "--answer",
            [&options](const std::string& word) { options.answer = *parseAnswerPolicy(word); },
            "antwoord op vragen: yes of no (standaard no); een dienst wacht nooit op iemand")
        ->check(oneOf({"yes", "no"}));
    watch->add_option(
        "--events", options.eventsFile,
        "schrijft per bestand een JSON-regel naar dit bestand (- : standaarduitvoer)");
    watch->add_option("--boxes", options.boxesFile,
                      "schrijft elke melding als JSON-regel naar dit bestand");
    watch->add_option("--log", options.logFile,
                      "voegt het meldingenlogboek doorlopend toe aan dit bestand");
    // When the option is given more than once the last value counts: --settle 2 --settle 5 gives
    // 5. Zero is allowed here.
    watch
        ->add_option("--settle", options.settleSeconds,
                     "seconden dat grootte en wijzigingstijd stil moeten staan (standaard 2)")
        ->check(atLeastZero())
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Zero is refused: the listing would be due in every pass and wait() would never sleep.
    watch
        ->add_option("--rescan", options.rescanSeconds,
                     "doorzoekt de map elke zoveel seconden, voor wat meldingen missen "
                     "(standaard 30)")
        ->check(aboveZero())
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    watch->add_flag("-q,--quiet", options.quiet, "geen meldingen op de standaardfout");
    return watch;
}

// Opens everything in turn and gives up at the first thing that fails. The service is declared
// last and so is destroyed first, while the target and the session it uses still exist.
int runWatch(const WatchOptions& options) {
    const std::optional<IntakeTarget> target = openIntakeTarget(options.input, options.database);
    if (!target)
        return kUsageOrDatabase;
    const std::string& directory = target->directory;
    const OpenedDatabase& opened = target->opened;
    warnAboutServer(opened, options.quiet);
    const auto session = ConsoleSession::open(options.answer, options.quiet, options.boxesFile);
    if (!session)
        return kUsageOrDatabase;
    std::unique_ptr<EventJournal> events;
    try {
        if (!options.eventsFile.empty())
            events = std::make_unique<EventJournal>(options.eventsFile);
    } catch (const std::exception& e) {
        std::cerr << "quandrel-upload: " << e.what() << "\n";
        return kUsageOrDatabase;
    }
    std::unique_ptr<std::ofstream> log;
    if (!options.logFile.empty()) {
        log = std::make_unique<std::ofstream>(options.logFile, std::ios::binary | std::ios::app);
        if (!*log) {
            std::cerr << "quandrel-upload: kan het logboek " << options.logFile
                      << " niet schrijven\n";
            return kUsageOrDatabase;
        }
    }
    // The service puts a slash between directory and name, so trailing ones are dropped:
    // "/data/in//" becomes "/data/in". The root "/" is left as it is.
    std::string shown = directory;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    WatchService service(options, shown, opened, *session, std::move(events), std::move(log));
    return service.run();
}

}  // namespace quandrel::apps
