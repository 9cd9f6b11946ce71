/*
 * Finds a file at the place the settings store remembers, lets a dialog step in when it is not
 * there, and writes the place found back for the next call. FullFilename goes to the store
 * directly and keeps one directory per label, while BepaalVolledigeBestandsnaamReg reads through
 * GetRegSetting and keeps a directory and a file name under two keys. Both complete the directory
 * with withFinalSeparator before they join the name to it.
 */
#include "fileutil/remembered_locations.h"

#include <string_view>

#include "fileutil/blank_text.h"
#include "fileutil/file_open.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/file_tests.h"
#include "fileutil/open_files.h"
#include "fileutil/path_names.h"
#include "messages/alg.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace quandrel::fileutil {
namespace {

std::string withFinalSeparator(std::string directory) {
    // An empty text does not end in the separator either, so "" becomes "/", while "/data" becomes
    // "/data/" and "/data/" stays as it is.
    if (!directory.ends_with(kSeparator))
        directory += kSeparator;
    return directory;
}

}  // namespace

Variant GetRegSetting(const Variant& AppName, const Variant& Section, const Variant& Key,
                      const Variant& Default, bool StripSuffix, const Variant& Suffix) {
    const std::string stored =
        platform::settingsStore().get(AppName.toText(), Section.toText(), Key.toText(),
                                      Default.isMissing() ? std::string() : Default.toText());
    // The Variant goes back as it came, so a left-out Default is still missing here and fails only
    // when its text is asked for.
    Variant value = isBlank(stored) ? Default : Variant(stored);
    if (StripSuffix) {
        const std::string text = value.toText();
        const std::string suffix = Suffix.toText();
        // With ".txt", "report.txt" becomes "report"; an empty suffix fits any text, cuts nothing
        // and still turns the value into text.
        if (text.ends_with(suffix))
            value = Variant(text.substr(0, text.size() - suffix.size()));
    }
    return value;
}

std::string FullFilename(const Variant& Label, const Variant& Selection, const Variant& Filename,
                         const Variant& Default) {
    platform::SettingsStore& store = platform::settingsStore();
    const std::string label = Label.toText();
    const std::string directory = store.get(kApplicationTitle, "Main", label,
                                            Default.isMissing() ? std::string() : Default.toText());
    const std::string filename = Filename.toText();
    std::string full = withFinalSeparator(directory) + filename;
    // Without a name, `full` is just the directory, so the dialog comes up without a test for a
    // file.
    if (filename.empty() || !FileExists(Variant(full))) {
        Variant chosen(filename);
        FileOpenDialog(chosen, Selection, Variant("INPUT"), Variant(""), Variant(directory));
        full = chosen.toText();
    }
    if (!full.empty()) {
        store.save(kApplicationTitle, "Main", label,
                   StripRightTo(Variant(full), Variant(kSeparator), true));
    }
    return full;
}

Variant BepaalVolledigeBestandsnaamReg(const Variant& FileNaamInv, const Variant& RegisterSleutel,
                                       const Variant& RegisterWaarde, const Variant& Filter,
                                       const Variant& DefaultDirectory) {
    const Variant application(kApplicationTitle);
    const Variant noSuffix("");
    std::string directory = GetRegSetting(application, RegisterSleutel, RegisterWaarde,
                                          DefaultDirectory, false, noSuffix)
                                .toText();
    // A blank or relative stored directory ends up here; converting the default only now means
    // that it may be left out when the stored one is absolute.
    if (!directory.starts_with(kSeparator))
        directory = DefaultDirectory.toText();
    directory = withFinalSeparator(directory);
    const std::string name =
        GetRegSetting(application, RegisterSleutel, FileNaamInv, FileNaamInv, false, noSuffix)
            .toText();
    const std::string expected = directory + name;

    Variant full(expected);
    // The default may itself be relative, so the mode follows the joined path and not the stored
    // directory.
    const Variant mode(expected.starts_with(kSeparator) ? "INPUT" : "INPUT-Q");
    // FileOpen writes the path it really opened back into `full`, which is why `expected` is kept
    // apart for the comparison below.
    const int16_t number = FileOpen(full, Filter, mode, Variant(directory)).toInteger();
    if (number > 0) {
        if (full.toText() != expected) {
            platform::SettingsStore& store = platform::settingsStore();
            const std::string section = RegisterSleutel.toText();
            const Variant separator(kSeparator);
            store.save(kApplicationTitle, section, RegisterWaarde.toText(),
                       StripRightTo(full, separator, true));
            store.save(kApplicationTitle, section, FileNaamInv.toText(),
                       StripLeftTo(full, separator, true));
        }
        // The open served to prove that the file can be reached; its number is released because
        // the caller gets a path, not an open file.
        openFiles().close(number);
        return full;
    }
    messages::alg().AddMsgBoxMelding(Variant("Kan het bestand " + full.toText() + " niet vinden."),
                                     Variant("Bestand zoeken"), Variant(platform::box::kCritical),
                                     false, messages::kBlack, true);
    return Variant();
}

}  // namespace quandrel::fileutil
