// A process locale whose decimal point is a comma, for the tests that show number
// reading ignores the locale. An installed one is used when there is one; on a
// glibc system without one, a German locale is compiled into a private folder
// with localedef (LOCPATH points setlocale there) and removed afterwards. The
// previous locale is restored when the guard goes.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#  include <unistd.h>
#endif

namespace fff::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char *now = std::setlocale(LC_ALL, nullptr);
        saved_ = now ? now : "C";
        active_ = trySet();
#if !defined(_WIN32)
        if (!active_) active_ = compileAndSet();
#endif
        // Only a locale that really reads "0,5" as a half counts.
        if (active_ && std::strtod("0,5", nullptr) != 0.5) active_ = false;
    }
    ~DecimalCommaLocale() {
        std::setlocale(LC_ALL, saved_.c_str());
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    DecimalCommaLocale(const DecimalCommaLocale &) = delete;
    DecimalCommaLocale &operator=(const DecimalCommaLocale &) = delete;

    bool active() const { return active_; }

private:
    static bool trySet() {
        for (const char *name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252"}) {
            if (std::setlocale(LC_ALL, name)) return true;
        }
        return false;
    }

#if !defined(_WIN32)
    bool compileAndSet() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return false;
        folder_ = base / ("fff-locale-" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(folder_, ec);
        if (ec) return false;
        const std::string command =
            "localedef -c -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) return false;
        if (!std::filesystem::exists(folder_ / "de_DE.UTF-8", ec)) return false;
        const char *old = std::getenv("LOCPATH");
        const std::string previous = old ? old : "";
        setenv("LOCPATH", folder_.c_str(), 1);
        const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (old) {
            setenv("LOCPATH", previous.c_str(), 1);
        } else {
            unsetenv("LOCPATH");
        }
        return set;
    }
#endif

    std::string saved_;
    std::filesystem::path folder_;
    bool active_ = false;
};

}  // namespace fff::test
