// Saving what a view shows to a file the user names: the Save dialog, and the file written whole
// or not at all, with one box that says why not.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace quandrel::apps {

// The path the user chose in the Save dialog titled `title` (asking before it replaces a file),
// starting at `fileName` with `filter` ("Naam (*.ext)|*.ext|..."); nullopt when cancelled.
std::optional<QString> askSavePath(const std::string& title, const std::string& filter,
                                   const std::string& fileName);

// Writes `bytes` to `path` whole (a new file put in place, or nothing); when that fails, the
// exclamation box "`what` is niet opgeslagen in PATH: REASON. Kies een andere map of naam."
// titled `title`, and false.
bool saveWhole(const QString& path, const QByteArray& bytes, const std::string& what,
               const std::string& title);

}  // namespace quandrel::apps
