/*
 * Builds a throwaway PostgreSQL cluster in a scratch directory and drives it through shell
 * commands. The constructor runs initdb, then writes the access rule and the TLS key, and starts
 * the server last, because it reads them at startup. Stopping and starting go through pgCtl(),
 * which rebuilds the same options from the stored setup and port, so the URI stays valid across a
 * restart.
 */
#include "support/private_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// The bin directory of the newest installed PostgreSQL, or "".
std::string postgresBin() {
    std::error_code error;
    std::string newest;
    // With the error code given, a missing directory yields no entries instead of throwing.
    // Versions are compared as numbers: 16 beats 9, which text order would reverse. `newest` ends
    // in "16/bin", hence the parent's name.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        if (fs::exists(entry.path() / "bin" / "initdb") &&
            (newest.empty() || std::stoi(entry.path().filename().string()) >
                                   std::stoi(fs::path(newest).parent_path().filename().string())))
            newest = (entry.path() / "bin").string();
    }
    return newest;
}

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still 0, so the kernel picks a free one, and getsockname reads it
    // back.
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (probe >= 0)
            ::close(probe);
        throw std::runtime_error("no free port");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

// The command passes through a shell, so an argument with spaces or shell characters must arrive
// already quoted. Its output is discarded; the exception carries only the command.
void asPostgres(const std::string& command) {
    if (std::system(("runuser -u postgres -- " + command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed as postgres: " + command);
}

}  // namespace

std::string PrivateServer::whyUnavailable() {
    if (::geteuid() != 0)
        return "a server of the test's own needs root (to run initdb as postgres)";
    if (!::getpwnam("postgres"))
        return "there is no user postgres";
    if (postgresBin().empty())
        return "PostgreSQL's initdb is not installed";
    return {};
}

PrivateServer::PrivateServer(Setup setup)
    : bin_(postgresBin()), setup_(std::move(setup)), port_(freePort()) {
    // initdb runs as postgres and has to create "data" inside this directory, which the test made
    // as root.
    const passwd* postgres = ::getpwnam("postgres");
    if (!postgres || ::chown(dir_.path().c_str(), postgres->pw_uid, postgres->pw_gid) != 0)
        throw std::runtime_error("cannot give the server's directory to postgres");
    const fs::path data = dir_ / "data";
    asPostgres(bin_ + "/initdb --no-sync -A trust -U quandrel -E UTF8 -D " + data.string());
    if (setup_.address != "127.0.0.1") {
        // The inner sh makes the redirection happen as postgres; without it the outer root shell
        // would open the file.
        asPostgres("sh -c " + shellQuoted("echo 'host all quandrel " + setup_.address +
                                          "/32 trust' >> " + (data / "pg_hba.conf").string()));
    }
    if (setup_.tls) {
        // The key must be the server's own and unreadable to others, or it refuses to start.
        asPostgres("sh -c " +
                   shellQuoted("umask 077 && openssl req -x509 -newkey rsa:2048 -nodes -days 2 "
                               "-subj /CN=" +
                               setup_.address + " -addext subjectAltName=IP:" + setup_.address +
                               " -keyout " + (data / "server.key").string() + " -out " +
                               certificate().string()));
        // Placed in front so that the caller's settings still come later and win.
        setup_.settings.insert(setup_.settings.begin(), "ssl=on");
    }
    uri_ = "postgresql://quandrel@" + setup_.address + ":" + std::to_string(port_) + "/postgres";
    start();
}

PrivateServer::PrivateServer() : PrivateServer(Setup{}) {}

// The body runs before dir_ is destroyed, so the server is down before its files go.
PrivateServer::~PrivateServer() {
    try {
        pgCtl("stop -m immediate");
    } catch (const std::exception&) {
        // Stopped already.
    }
}

void PrivateServer::pgCtl(const std::string& action) const {
    std::string options = "-p " + std::to_string(port_) + " -k " + dir_.path().string() +
                          " -c listen_addresses=127.0.0.1";
    if (setup_.address != "127.0.0.1")
        options += "," + setup_.address;
    // Ahead of the caller's settings, so "fsync=on" among them overrides it.
    options += " -c fsync=off";
    for (const std::string& setting : setup_.settings)
        options += " -c " + setting;
    // With -w, pg_ctl returns only once the action is complete, so a query may follow start()
    // directly. The options are quoted as a whole because -o takes a single argument.
    asPostgres(bin_ + "/pg_ctl -w -D " + (dir_ / "data").string() + " -l " +
               (dir_ / "server.log").string() + " -o " + shellQuoted(options) + " " + action);
}

std::string PrivateServer::query(const std::string& sql) const {
    FILE* psql =
        ::popen(("psql -X -At -d " + shellQuoted(uri_) + " -c " + shellQuoted(sql)).c_str(), "r");
    if (!psql)
        throw std::runtime_error("cannot start psql");
    std::string rows;
    char buffer[256];
    // A row longer than the buffer arrives in pieces, which join up again here.
    while (std::fgets(buffer, sizeof buffer, psql))
        rows += buffer;
    if (::pclose(psql) != 0)
        throw std::runtime_error("psql failed: " + sql);
    return rows;
}

// Fast mode disconnects clients and shuts down in order, unlike the destructor's immediate mode,
// which leaves recovery to the next start.
void PrivateServer::stop() {
    pgCtl("stop -m fast");
}

void PrivateServer::start() {
    pgCtl("start");
}

}  // namespace quandrel::testing
