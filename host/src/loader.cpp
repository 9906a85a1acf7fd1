/*
 * Obtains a reader's table of function pointers, either from a library on disk or from an entry
 * function the caller already has, and wraps it in a Module. Both load and fromEntry create the
 * Module first and then hand the entry function to fill, which lets it write api_ and checks the
 * slots. A failed step returns null and, if the caller passed an error string, puts the source and
 * the reason in it. The Module owns the library handle, so functions taken from the table of a
 * loaded library must not be called after the Module is gone.
 */
#include "fffhost/loader.h"

#include <cstring>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace fffhost {

namespace {

#if defined(_WIN32)
std::string lastErrorText() {
    // Read the code before anything else, since the calls below may set a last error of their own.
    DWORD code = GetLastError();
    char *text = nullptr;
    DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string s = n && text ? std::string(text, n) : std::string();
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text, and such a buffer is
    // released with LocalFree.
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return "error " + std::to_string(code) + (s.empty() ? "" : ": " + s);
}
#endif

}  // namespace

// load stores the handle before it looks for the entry, so a Module dropped on a later failure
// unloads its library here too.
Module::~Module() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
#else
    if (handle_) dlclose(handle_);
#endif
}

bool Module::fill(GetInterfaceFn entry, std::string *error) {
    // Fill with a pattern first: the entry must clear the table, slot 40 included.
    std::memset(&api_, 0xA5, sizeof api_);
    entry(&api_);
    const void *slots[] = {
        reinterpret_cast<const void *>(api_.fffAllocateContext),
        reinterpret_cast<const void *>(api_.fffFreeContext),
        reinterpret_cast<const void *>(api_.fffInitDoc),
        reinterpret_cast<const void *>(api_.fffFillBuffer),
        reinterpret_cast<const void *>(api_.fffHotspotHit),
        reinterpret_cast<const void *>(api_.fffGetSummaryInfo),
        reinterpret_cast<const void *>(api_.fffOpenStream),
        reinterpret_cast<const void *>(api_.fffCloseStream),
        reinterpret_cast<const void *>(api_.fffGetURL),
        reinterpret_cast<const void *>(api_.fffCharSet),
    };
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i) {
        // The index follows the order of the list above: a null fffOpenStream is reported as slot
        // 6.
        if (!slots[i]) {
            if (error) *error = source_ + ": interface slot " + std::to_string(i) + " is null";
            return false;
        }
    }
    // If the entry never wrote this slot, it still holds the 0xA5 pattern and is refused here.
    if (api_.reserved != nullptr) {
        if (error) *error = source_ + ": interface slot 10 is not null";
        return false;
    }
    return true;
}

std::unique_ptr<Module> Module::fromEntry(GetInterfaceFn entry, const std::string &source,
                                          std::string *error) {
    if (!entry) {
        if (error) *error = source + ": no folioGetReaderInterface";
        return nullptr;
    }
    std::unique_ptr<Module> m(new Module());
    m->source_ = source;
    if (!m->fill(entry, error)) return nullptr;
    return m;
}

std::unique_ptr<Module> Module::load(const std::string &path, std::string *error) {
    std::unique_ptr<Module> m(new Module());
    m->source_ = path;
    GetInterfaceFn entry = nullptr;
#if defined(_WIN32)
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) {
        if (error) *error = path + ": cannot load: " + lastErrorText();
        return nullptr;
    }
    m->handle_ = h;
    FARPROC proc = GetProcAddress(h, "folioGetReaderInterface");
    // A library may export the entry by number alone; MAKEINTRESOURCEA passes ordinal 26 where a
    // name pointer would go.
    if (!proc) proc = GetProcAddress(h, MAKEINTRESOURCEA(26));
    if (!proc) {
        if (error) *error = path + ": no folioGetReaderInterface (by name or ordinal 26): " + lastErrorText();
        return nullptr;
    }
    entry = reinterpret_cast<GetInterfaceFn>(reinterpret_cast<void *>(proc));
#else
    // Drops any earlier error, so that the text read after a failure belongs to this load.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not at some later call into
    // the library.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char *why = dlerror();
        if (error) *error = path + ": cannot load: " + (why ? why : "unknown error");
        return nullptr;
    }
    m->handle_ = h;
    void *sym = dlsym(h, "folioGetReaderInterface");
    if (!sym) {
        const char *why = dlerror();
        if (error) *error = path + ": no folioGetReaderInterface: " + (why ? why : "symbol not found");
        return nullptr;
    }
    entry = reinterpret_cast<GetInterfaceFn>(sym);
#endif
    if (!m->fill(entry, error)) return nullptr;
    return m;
}

}  // namespace fffhost
