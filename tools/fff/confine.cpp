/*
 * Resolves a folder once and each candidate path the same way, so that containment becomes a plain
 * string comparison. The record filter asks that question for every object record and hands the
 * others on in their order. It holds the folder and the inner handler by reference, so both must
 * outlive it.
 */
#include "confine.h"

#include <algorithm>
#include <filesystem>

namespace fff::cli {

namespace fs = std::filesystem;

std::unique_ptr<Confinement> Confinement::make(const std::string &dir, std::string *error) {
    std::error_code ec;
    const fs::path root = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root, ec)) {
        if (error) *error = "--confine " + dir + ": not a directory";
        return nullptr;
    }
    auto c = std::unique_ptr<Confinement>(new Confinement);
    c->root_ = root.string();
    return c;
}

bool Confinement::allows(const std::string &path) const {
    if (path.empty()) return false;
    std::error_code ec;
    // Every link of the part that exists is followed and ".." taken after it, as
    // the open would take them; a missing rest is taken as written.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    const std::string r = resolved.string();
    // The test below would refuse everything under "/": for "/etc" it would find 'e', not a
    // separator, at index 1.
    if (root_ == "/") return true;
    // The separator check keeps siblings out: with root "/a/doc", "/a/docs/x" matches six
    // characters but has 's' at index 6.
    return r == root_ ||
           (r.size() > root_.size() && r.compare(0, root_.size(), root_) == 0 && r[root_.size()] == '/');
}

void ConfinedObjects::records(const fffhost::Record *first, size_t count, fffhost::Where where) {
    size_t i = 0;
    for (; i < count; ++i)
        if (first[i].is<fffhost::RecObject>() && !folder_.allows(first[i].as<fffhost::RecObject>().path))
            break;
    // With nothing refused, the caller's array is passed on uncopied.
    if (i == count) {
        inner_.records(first, count, where);
        return;
    }
    // Records before the first refused one have already passed the check.
    kept_.assign(first, first + i);
    for (; i < count; ++i) {
        if (first[i].is<fffhost::RecObject>()) {
            const std::string &path = first[i].as<fffhost::RecObject>().path;
            if (!folder_.allows(path)) {
                if (std::find(reported_.begin(), reported_.end(), path) == reported_.end()) {
                    reported_.push_back(path);
                    refused_(path);
                }
                continue;
            }
        }
        kept_.push_back(first[i]);
    }
    if (!kept_.empty()) inner_.records(kept_.data(), kept_.size(), where);
}

}  // namespace fff::cli
