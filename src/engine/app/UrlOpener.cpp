/*
 * Checks a web address and starts a separate program with it, without waiting for that program to
 * end. Each started process id stays in children_ until reap() finds the process ended, which
 * happens on every open(), running() and destruction.
 */
#include "engine/app/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "engine/log/Log.h"

extern char** environ;

namespace tap {

namespace {

// Only `text` is lowered, and only in ASCII, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

/// The address as a log line may show it: control characters (a newline would start a
/// line of its own) as '?', and cut after 200 bytes.
std::string shown(std::string_view url) {
    std::string s(url.substr(0, 200));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    if (url.size() > 200) s += "...";
    return s;
}

}  // namespace

UrlOpener::UrlOpener(World&) {}

UrlOpener::~UrlOpener() { reap(); }

bool UrlOpener::isWebAddress(std::string_view url) {
    size_t rest;
    if (startsWithNoCase(url, "https://")) rest = 8;
    else if (startsWithNoCase(url, "http://")) rest = 7;
    else return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;  // no host
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool UrlOpener::open(std::string_view url) {
    reap();
    if (!isWebAddress(url)) {
        log().warning("open url: refused '" + shown(url) + "': only http and https web addresses are opened");
        return false;
    }
    std::string program = program_;
    // The argument vector needs writable, null-terminated strings; a string_view promises neither,
    // hence the copies.
    std::string address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        log().error("open url: could not start " + program + ": " + std::strerror(err));
        return false;
    }
    children_.push_back(pid);
    log().info("open url: " + shown(url));
    return true;
}

size_t UrlOpener::running() {
    reap();
    return children_.size();
}

void UrlOpener::reap() {
    // Openers that ended are collected without waiting for the others.
    std::erase_if(children_, [](int pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        // waitpid gives 0 while the child runs, which keeps the id. Its pid means it ended, and -1
        // that it cannot be waited for; both drop the id.
        return r == pid || r < 0;
    });
}

}  // namespace tap
