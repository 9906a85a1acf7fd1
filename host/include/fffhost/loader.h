// Getting the reader's interface table: from the module linked into the program, or
// from a shared library loaded at run time (dlopen, LoadLibrary).
#pragma once

#include <memory>
#include <string>

#include "fffreader/fffreader.h"

namespace fffhost {

using GetInterfaceFn = void(FFF_CALL *)(ReaderInterface *table);

class Module {
public:
    ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    // Calls entry to fill the table and checks it: ten operations and a null slot 40.
    // Null with a message in error when the table is not sound.
    static std::unique_ptr<Module> fromEntry(GetInterfaceFn entry, const std::string &source,
                                             std::string *error);
    // Loads a shared library and finds folioGetReaderInterface in it (on Windows by
    // name, then by ordinal 26). Null with a message in error on any failure.
    static std::unique_ptr<Module> load(const std::string &path, std::string *error);

    const ReaderInterface &api() const { return api_; }
    const std::string &source() const { return source_; }

private:
    Module() = default;
    bool fill(GetInterfaceFn entry, std::string *error);
    ReaderInterface api_{};
    std::string source_;
    void *handle_ = nullptr;
};

// The module linked into this program. Header-only on purpose: only a program that
// links the reader (fffreader_static, or the import library) refers to the symbol.
inline std::unique_ptr<Module> linkedModule(std::string *error = nullptr) {
    return Module::fromEntry(&folioGetReaderInterface, "linked", error);
}

}  // namespace fffhost
