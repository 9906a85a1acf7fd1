// --confine DIR: a document's definition files are opened, and its object files
// named in the output, only when they lie inside DIR once every symbolic link
// and ".." is resolved. A document from elsewhere can otherwise name any file
// its reader may read ("../../home/you/notes.def") and have its titles and
// destination names put into the page.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fffhost/events.h"

namespace fff::cli {

class Confinement {
public:
    // Empty when dir is not a directory (error says why).
    static std::unique_ptr<Confinement> make(const std::string &dir, std::string *error);
    // Whether path, taken from the current directory, resolves inside the folder.
    bool allows(const std::string &path) const;
    const std::string &root() const { return root_; }

private:
    std::string root_;  // canonical, no trailing separator (but "/" itself)
};

// Drops the object records whose path leaves the folder and reports each path
// once through refused.
class ConfinedObjects final : public fffhost::DocumentEvents {
public:
    ConfinedObjects(fffhost::DocumentEvents &inner, const Confinement &folder,
                    std::function<void(const std::string &path)> refused)
        : inner_(inner), folder_(folder), refused_(std::move(refused)) {}
    void begin(const fffhost::DocumentInfo &info, fffhost::DocumentQueries &queries) override {
        inner_.begin(info, queries);
    }
    void notify(const fffhost::NotifyCall &call) override { inner_.notify(call); }
    void record(const fffhost::Record &record, fffhost::Where where) override { records(&record, 1, where); }
    void records(const fffhost::Record *first, size_t count, fffhost::Where where) override;
    void streamBegin(int32_t which) override { inner_.streamBegin(which); }
    void streamDone(const fffhost::PartResult &outcome) override { inner_.streamDone(outcome); }
    void end(const fffhost::RunResult &outcome) override { inner_.end(outcome); }

private:
    fffhost::DocumentEvents &inner_;
    const Confinement &folder_;
    std::function<void(const std::string &path)> refused_;
    std::vector<std::string> reported_;
    std::vector<fffhost::Record> kept_;
};

}  // namespace fff::cli
