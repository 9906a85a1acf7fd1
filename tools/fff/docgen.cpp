// Writes fff's man page and its bash and zsh completions from the option table:
//   fff-docgen DIR VERSION  ->  DIR/fff.1, DIR/fff.bash, DIR/_fff
#include <cstdio>
#include <string>

#include "options.h"

namespace {

bool writeFile(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fff-docgen DIR VERSION\n");
        return 2;
    }
    const std::string dir = argv[1];
    using namespace fff::cli;
    const bool ok = writeFile(dir + "/fff.1", manPage(argv[2])) &&
                    writeFile(dir + "/fff.bash", bashCompletion()) &&
                    writeFile(dir + "/_fff", zshCompletion());
    return ok ? 0 : 1;
}
