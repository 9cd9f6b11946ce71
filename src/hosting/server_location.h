// Which database locations name a PostgreSQL server, and the spellings of a password in one.
//
// A location is a server's when libpq would take it for a connection string: a URI
// ("postgresql://" or "postgres://", the scheme in any case) or libpq's keyword form
// ("host=dbhost dbname=quandrel": any location with an "=" in it). Every other location is an
// SQLite file, and so is "sqlite:PATH" whatever PATH holds.
//
// A password is spelled in a server's location when libpq reads one from it (the password of
// PQconninfoParse), and also where libpq refuses to read it but a reader sees it: the user
// information of a URI with a colon ("user:secret@", in any URI the location holds), and a key
// "password" in any case, its letters percent-encoded or not, in a URI's query or in the keyword
// form. A location that spells one is never opened, shown or used as a path.
#pragma once

#include <string>
#include <string_view>

namespace quandrel::apps {

bool isServerLocation(std::string_view location);

bool spellsPassword(const std::string& location);

// The location with every spelling of a password that spellsPassword finds replaced by "***";
// "***" alone when libpq reads a password where none of those spellings is.
std::string maskedLocation(const std::string& location);

}  // namespace quandrel::apps
