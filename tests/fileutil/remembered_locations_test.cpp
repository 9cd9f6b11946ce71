#include "fileutil/remembered_locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/failure_numbers.h"
#include "file_services_fixture.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/open_files.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
namespace box = platform::box;
using platform::FileDialogKind;
using quandrel::testing::writeFile;

const std::string kUnset = "<unset>";

class RememberedLocationsTest : public testing::FileServicesTest {
  protected:
    std::string stored(const std::string& section, const std::string& key) {
        return settings().get(kApplicationTitle, section, key, kUnset);
    }
    void store(const std::string& section, const std::string& key, const std::string& value) {
        settings().save(kApplicationTitle, section, key, value);
    }
};

TEST_F(RememberedLocationsTest, GetRegSettingFallsBackOnDefaultForMissingAndBlankValues) {
    const Variant app(kApplicationTitle), section("Sectie"), noSuffix("");
    auto read = [&](const char* key, const Variant& fallback) {
        return GetRegSetting(app, section, Variant(key), fallback, false, noSuffix);
    };
    store("Sectie", "waarde", " /data ");
    store("Sectie", "blank", "   ");
    EXPECT_EQ(read("waarde", Variant("x")), Variant(" /data "));
    EXPECT_EQ(read("blank", Variant(int16_t(7))), Variant(int16_t(7)));  // Default itself
    EXPECT_EQ(read("missing", Variant("standaard")), Variant("standaard"));
    EXPECT_TRUE(read("missing", Variant::missing()).isMissing());

    store("Sectie", "log", "meldingen.Log");
    EXPECT_EQ(GetRegSetting(app, section, Variant("log"), Variant(""), true, Variant(".Log")),
              Variant("meldingen"));
    EXPECT_EQ(GetRegSetting(app, section, Variant("log"), Variant(""), true, Variant(".log")),
              Variant("meldingen.Log"));
}

TEST_F(RememberedLocationsTest, FullFilenameFindsTheFileInTheStoredDirectoryWithoutADialog) {
    writeFile(dir / "a.txt", "a");
    store("Main", "Invoer", dir.path().string());  // no final separator
    EXPECT_EQ(FullFilename(Variant("Invoer"), Variant("Tekst|*.txt"), Variant("a.txt")),
              at("a.txt"));
    EXPECT_EQ(stored("Main", "Invoer"), dirWithSeparator());
    EXPECT_TRUE(dialogs().shown().empty());

    // The default directory serves when nothing is stored.
    EXPECT_EQ(
        FullFilename(Variant("Ander"), Variant(""), Variant("a.txt"), Variant(dirWithSeparator())),
        at("a.txt"));
    EXPECT_EQ(stored("Main", "Ander"), dirWithSeparator());
}

TEST_F(RememberedLocationsTest, FullFilenameWithNothingStoredLooksInTheRootThenAsks) {
    fs::create_directory(dir / "elders");
    writeFile(dir / "elders" / "quandrel-test-a.txt", "a");
    dialogs().answer(at("elders/quandrel-test-a.txt"));
    EXPECT_EQ(
        FullFilename(Variant("Invoer"), Variant("Tekst|*.txt"), Variant("quandrel-test-a.txt")),
        at("elders/quandrel-test-a.txt"));
    EXPECT_EQ(stored("Main", "Invoer"), at("elders") + "/");

    const auto& shown = onlyDialog();
    EXPECT_EQ(shown.kind, FileDialogKind::Open);
    EXPECT_EQ(shown.properties.flags, kOpenDialogFlags);
    EXPECT_EQ(shown.properties.dialogTitle, "Geef de plaats van bestand: quandrel-test-a.txt");
    EXPECT_EQ(shown.properties.fileName, "quandrel-test-a.txt");
    EXPECT_EQ(shown.properties.filter, "Tekst|*.txt");
    EXPECT_EQ(shown.properties.initDir, "");  // the dialog's own default
}

TEST_F(RememberedLocationsTest, FullFilenameWithAnEmptyNameAlwaysAsksAndACancelStoresNothing) {
    store("Main", "Invoer", dirWithSeparator());
    dialogs().answer(std::nullopt);
    EXPECT_EQ(FullFilename(Variant("Invoer"), Variant(""), Variant("")), "");
    EXPECT_EQ(stored("Main", "Invoer"), dirWithSeparator());
    EXPECT_EQ(onlyDialog().properties.dialogTitle, "Geef de bestandsnaam:");
    EXPECT_EQ(onlyDialog().properties.initDir, dirWithSeparator());
    EXPECT_EQ(onlyDialog().properties.filter, kAllFilesFilter);
}

TEST_F(RememberedLocationsTest, BepaalOpensTheRememberedFileAndStoresNothing) {
    writeFile(dir / "a.txt", "a");
    store("Bestanden", "Map", dirWithSeparator());
    const Variant found = BepaalVolledigeBestandsnaamReg(Variant("a.txt"), Variant("Bestanden"),
                                                         Variant("Map"), Variant(""));
    EXPECT_EQ(found, Variant(at("a.txt")));
    EXPECT_FALSE(openFiles().isOpen(1));
    EXPECT_EQ(stored("Bestanden", "a.txt"), kUnset);
    EXPECT_EQ(stored("Bestanden", "Map"), dirWithSeparator());
    EXPECT_TRUE(dialogs().shown().empty());
}

TEST_F(RememberedLocationsTest, BepaalUsesTheDefaultDirectoryForOneThatIsNotAbsolute) {
    writeFile(dir / "a.txt", "a");
    store("Bestanden", "Map", "relatief/pad/");
    EXPECT_EQ(BepaalVolledigeBestandsnaamReg(Variant("a.txt"), Variant("Bestanden"), Variant("Map"),
                                             Variant(""), Variant(dir.path().string())),
              Variant(at("a.txt")));
    // Without a default directory the missing text reaches the caller.
    EXPECT_EQ(testing::failureOf([&] {
                  BepaalVolledigeBestandsnaamReg(Variant("a.txt"), Variant("Bestanden"),
                                                 Variant("Map"), Variant(""));
              }),
              failures::kArgumentNotOptional);
}

TEST_F(RememberedLocationsTest, BepaalRemembersWhereTheMovedFileWasFound) {
    fs::create_directory(dir / "oud");
    fs::create_directory(dir / "nieuw");
    writeFile(dir / "nieuw" / "b.txt", "b");
    store("Bestanden", "Map", at("oud") + "/");
    dialogs().answer(at("nieuw/b.txt"));
    const auto find = [] {
        return BepaalVolledigeBestandsnaamReg(Variant("a.txt"), Variant("Bestanden"),
                                              Variant("Map"), Variant("Tekst|*.txt"));
    };
    EXPECT_EQ(find(), Variant(at("nieuw/b.txt")));
    EXPECT_EQ(stored("Bestanden", "Map"), at("nieuw") + "/");
    EXPECT_EQ(stored("Bestanden", "a.txt"), "b.txt");
    EXPECT_FALSE(openFiles().isOpen(1));

    const auto& shown = onlyDialog();
    EXPECT_EQ(shown.properties.dialogTitle,
              "Kan bestand:" + at("oud") + "/a.txt niet vinden, geef de bestandsnaam");
    EXPECT_EQ(shown.properties.initDir, at("oud") + "/");
    EXPECT_EQ(shown.properties.filter, "Tekst|*.txt");

    // The next call finds it without a dialog.
    EXPECT_EQ(find(), Variant(at("nieuw/b.txt")));
    EXPECT_EQ(dialogs().shown().size(), 1u);
}

TEST_F(RememberedLocationsTest, BepaalAfterACancelledDialogReportsAndAnswersEmpty) {
    store("Bestanden", "Map", dirWithSeparator());
    dialogs().answer(std::nullopt);
    // The cancelled dialog has emptied the name that the message then shows.
    boxes().expect("Kan het bestand  niet vinden.", box::kCritical, "Bestand zoeken");
    const Variant found = BepaalVolledigeBestandsnaamReg(Variant("a.txt"), Variant("Bestanden"),
                                                         Variant("Map"), Variant(""));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(logText(), "Bestand zoeken\r\nKan het bestand  niet vinden.\r\n");
    EXPECT_EQ(stored("Bestanden", "Map"), dirWithSeparator());
    EXPECT_EQ(stored("Bestanden", "a.txt"), kUnset);
}

}  // namespace
}  // namespace quandrel::fileutil
