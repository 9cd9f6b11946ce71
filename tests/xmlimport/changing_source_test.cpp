// A sender who delivers a newer version while the older one is being stored: renamed over it,
// written again in place, or with its old modification time put back. The version that was
// stored leaves the received directory, the newer one stays there unread and is stored next;
// the processed copy holds the bytes that were stored. On both engines, while another process
// holds the database, so that the sender acts in the middle of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "support/import_fixture.h"
#include "support/other_writer.h"
#include "xmlimport/intake_journal.h"
#include "xmlimport/lees_xml.h"
#include "xmlimport/private_name.h"
#include "xmlimport/source_removal.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

std::string polis(const std::string& number) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + number +
           "</Nr></Polis></CONTRACT></B>";
}
const std::string kStored = polis("1");
const std::string kNewer = polis("2");          // the same length
const std::string kLonger = polis("22222222");  // another length

// Names in `directory`, sorted.
std::vector<std::string> namesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Rewrites the file in place, on its own inode.
void rewriteInPlace(const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The message boxes, with the sender acting at the first one (the question about the other
// process's lock), after which the other process lets go.
class SenderAtTheLock : public platform::MessageBoxService {
  public:
    SenderAtTheLock(platform::MessageBoxService& scripted, OtherWriter& writer,
                    std::function<void()> sender)
        : scripted_(scripted), writer_(writer), sender_(std::move(sender)) {}
    int32_t show(const platform::MessageBoxRequest& request) override {
        if (!acted_) {
            acted_ = true;
            sender_();
            writer_.release();
        }
        return scripted_.show(request);
    }

  private:
    platform::MessageBoxService& scripted_;
    OtherWriter& writer_;
    std::function<void()> sender_;
    bool acted_ = false;
};

struct Delivery {
    const char* name;
    // What the sender does to the received file while it is being stored; answers the newer
    // version's bytes.
    std::function<std::string(const fs::path& file)> deliver;
};

void PrintTo(const Delivery& delivery, std::ostream* out) {
    *out << delivery.name;
}

const Delivery kDeliveries[] = {
    {"ResentByRename",
     [](const fs::path& file) {
         writeFile(file.parent_path() / "a.xml.part", kNewer);
         fs::rename(file.parent_path() / "a.xml.part", file);
         return kNewer;
     }},
    {"RewrittenInPlace",
     [](const fs::path& file) {
         rewriteInPlace(file, kLonger);
         return kLonger;
     }},
    {"RewrittenWithItsOldModificationTime",
     [](const fs::path& file) {
         // As cp -p or rsync -t do: the same length, and the old time put back.
         const fs::file_time_type modified = fs::last_write_time(file);
         rewriteInPlace(file, kNewer);
         fs::last_write_time(file, modified);
         return kNewer;
     }},
    {"RemovedAndSentAgainWithTheSameBytesAndTime",
     [](const fs::path& file) {
         const fs::file_time_type modified = fs::last_write_time(file);
         fs::remove(file);
         writeFile(file, kStored);
         fs::last_write_time(file, modified);
         return kStored;
     }},
};

class ChangingSource : public ImportTest,
                       public ::testing::WithParamInterface<std::tuple<Engine, Delivery>> {
  protected:
    ChangingSource() : ImportTest(std::get<0>(GetParam())) {}
};

TEST_P(ChangingSource, TheNewerVersionStaysUnreadAndIsStoredNext) {
    const Delivery& delivery = std::get<1>(GetParam());
    const std::string path = receive("a.xml", kStored);
    std::string newer;
    {
        OtherWriter writer(testDatabase(), {"Main"});
        auto hooked = std::make_shared<SenderAtTheLock>(boxes(), writer,
                                                        [&] { newer = delivery.deliver(path); });
        platform::Services services = platform::services();
        services.messageBoxes = hooked;
        const platform::ScopedServices scope(services);
        boxes().expect(kLockedMain, kRetryBox, "Toegang geweigerd", kYes);
        expectStored(path);
        EXPECT_TRUE(lees(path));
    }
    EXPECT_EQ(readFile(path), newer) << "the newer version is kept, unread";
    EXPECT_EQ(namesIn(received), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(readFile(processedPathOf("a.xml")), kStored);
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\""), (Rows{{"1"}}));

    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(readFile(processedPathOf("a.xml")), newer);
    EXPECT_EQ(namesIn(processed), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\""), (Rows{{"2"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ChangingSource,
                         ::testing::Combine(allEngines(), ::testing::ValuesIn(kDeliveries)),
                         [](const auto& info) {
                             return engineName(::testing::TestParamInfo<Engine>(
                                        std::get<0>(info.param), info.index)) +
                                    "_" + std::get<1>(info.param).name;
                         });

// The version check before the claim: a rewrite that puts the old modification time back
// leaves the inode's change time as the one witness.
TEST(UnchangedSource, ARewriteWithTheOldModificationTimeIsAChange) {
    ScratchDir scratch;
    const fs::path file = scratch.path() / "a.xml";
    writeFile(file, kStored);
    const xmlimport::SourceFingerprint read = xmlimport::fingerprintOf(file.string(), kStored);
    ASSERT_TRUE(xmlimport::isUnchanged(file.string(), read));
    const fs::file_time_type modified = fs::last_write_time(file);
    // A later inode change time, whatever the resolution of the file system's clock.
    while (xmlimport::fingerprintOf(file.string(), kStored).changedNs == read.changedNs) {
        usleep(1000);
        rewriteInPlace(file, kNewer);
        fs::last_write_time(file, modified);
    }
    ASSERT_EQ(xmlimport::fingerprintOf(file.string(), kNewer).modifiedNs, read.modifiedNs);
    EXPECT_FALSE(xmlimport::isUnchanged(file.string(), read));
}

// A name as long as a file system allows still has private names that it allows.
class LongName : public ImportTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(LongName, IsStoredAndItsCopyReplaced) {
    const auto [length, earlierCopy] = GetParam();
    const std::string name = std::string(length - 4, 'n') + ".xml";
    if (earlierCopy)
        writeFile(processedPathOf(name), "earlier");
    const std::string path = receive(name, kStored);
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_TRUE(namesIn(received).empty());
    EXPECT_EQ(namesIn(processed), std::vector<std::string>{name});
    EXPECT_EQ(readFile(processedPathOf(name)), kStored);
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\""), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongName,
                         ::testing::Combine(::testing::Values(100, 238, 239, 240, 250, 255),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_replacingACopy" : "_newCopy");
                         });

TEST(PrivateName, FitsTheNameLimitAndNamesItsSourceWhenItCan) {
    for (const size_t length : {1u, 200u, 238u, 239u, 240u, 254u, 255u}) {
        const std::string name(length, 'x');
        for (const std::string_view suffix :
             {xmlimport::kTemporaryCopySuffix, xmlimport::kTakenSourceSuffix}) {
            const std::string privateName =
                fs::path(xmlimport::privateNameBeside("/in/ontvangen/" + name, suffix))
                    .filename()
                    .string();
            EXPECT_LE(privateName.size(), 255u) << length;
            EXPECT_TRUE(privateName.starts_with(".")) << length;
            const std::optional<std::string> behind = xmlimport::nameBehind(privateName, suffix);
            if (1 + length + suffix.size() < 255)
                EXPECT_EQ(behind, name) << length;
            else
                EXPECT_EQ(behind, std::nullopt) << length;
        }
    }
    EXPECT_EQ(xmlimport::nameBehind("a.xml", xmlimport::kTakenSourceSuffix), std::nullopt);
}

// A private name stands in the source's own directory, as that directory is spelt.
TEST(PrivateName, StandsBesideItsFile) {
    const std::string long250(250, 'x');
    for (const std::string& path : std::vector<std::string>{
             "/in/ontvangen/a.xml", "a.xml", "/a.xml", "ontvangen/a.xml", "./a.xml", "../x/a.xml",
             "/in//ontvangen/a.xml", "/in/ontvangen//a.xml", "/in/ontvangen/", "/", "",
             "/in/ontvangen/" + long250}) {
        const fs::path file(path);
        const std::string privateName =
            xmlimport::privateNameBeside(path, xmlimport::kTakenSourceSuffix);
        EXPECT_EQ(fs::path(privateName).parent_path(), file.parent_path()) << path;
        if (file.filename().string().size() < 200) {
            EXPECT_EQ(privateName,
                      (file.parent_path() / ("." + file.filename().string() + ".quandrel-taken"))
                          .string())
                << path;
        } else {
            EXPECT_EQ(fs::path(privateName).filename().string().size(), 255u) << path;
        }
    }
}

// What a killed importer leaves when it dies after taking a stored source away: settled when
// the next importer starts.
class TakenSource : public ImportTest {
  protected:
    fs::path taken(const std::string& name) const {
        return xmlimport::privateNameBeside((received / name).string(),
                                            xmlimport::kTakenSourceSuffix);
    }
};

TEST_F(TakenSource, AStoredVersionLeftUnderItsPrivateNameGoes) {
    const std::string path = receive("a.xml", kStored);
    const fs::file_time_type modified = fs::last_write_time(path);
    expectStored(path);
    ASSERT_TRUE(lees(path));  // its journal entry waits for the end of the batch
    writeFile(taken("a.xml"), kStored);
    fs::last_write_time(taken("a.xml"), modified);

    xmlimport::recoverTakenSources(received, *database.database);
    EXPECT_TRUE(namesIn(received).empty());
    EXPECT_EQ(query("SELECT count(*) FROM \"Polis\""), (Rows{{"1"}}));
}

TEST_F(TakenSource, AVersionOfTheSameLengthAndTimeButOtherBytesIsGivenBack) {
    const std::string path = receive("a.xml", kStored);
    const fs::file_time_type modified = fs::last_write_time(path);
    expectStored(path);
    ASSERT_TRUE(lees(path));
    writeFile(taken("a.xml"), kNewer);
    fs::last_write_time(taken("a.xml"), modified);

    xmlimport::recoverTakenSources(received, *database.database);
    EXPECT_EQ(namesIn(received), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(readFile(received / "a.xml"), kNewer);
}

TEST_F(TakenSource, AnotherVersionLeftUnderItsPrivateNameIsGivenBackAndStored) {
    writeFile(taken("a.xml"), kNewer);
    xmlimport::recoverTakenSources(received, *database.database);
    EXPECT_EQ(namesIn(received), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(readFile(received / "a.xml"), kNewer);
}

TEST_F(TakenSource, AVersionLeftBehindNeverReplacesANewerOne) {
    writeFile(taken("a.xml"), kNewer);
    const std::string path = receive("a.xml", kLonger);
    xmlimport::recoverTakenSources(received, *database.database);
    EXPECT_EQ(readFile(path), kLonger);
    EXPECT_EQ(readFile(taken("a.xml")), kNewer);

    // Storing the newer one hands the name to the version left behind, which is stored next.
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_EQ(namesIn(received), std::vector<std::string>{"a.xml"});
    EXPECT_EQ(readFile(path), kNewer);
    expectStored(path);
    EXPECT_TRUE(lees(path));
    EXPECT_TRUE(namesIn(received).empty());
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY \"Id\""), (Rows{{"22222222"}, {"2"}}));
}

}  // namespace
}  // namespace quandrel::testing
