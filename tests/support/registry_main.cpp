// The entry of a folder's test program: "PROGRAM TEST_NAME [test-library arguments]".
#include "support/test_registry.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The map is built on first call, so a registration made during another source file's static
// initialisation already finds it ready.
std::map<std::string, test_registry::TestRunner> &registry()
{
    static std::map<std::string, test_registry::TestRunner> tests;
    return tests;
}

// The folder is cut before the dot is sought, so a dot in a folder name does no harm:
// "a.b/test_x.cpp" gives "test_x".
std::string file_stem(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int list_tests(const char *program, FILE *out)
{
    std::fprintf(out, "usage: %s TEST_NAME [test arguments]\ntests:\n", program);
    for (const auto &entry : registry())
        std::fprintf(out, "  %s\n", entry.first.c_str());
    // A listing that was asked for succeeds; one printed because of a wrong call exits with 2.
    return out == stdout ? 0 : 2;
}

} // namespace

bool test_registry::register_test(const char *source_file, TestRunner runner)
{
    // emplace keeps the first runner for a stem and returns false for a second, even from another
    // folder.
    return registry().emplace(file_stem(source_file), runner).second;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return list_tests(argv[0], stderr);
    const std::string name = argv[1];
    if (name == "--list")
        return list_tests(argv[0], stdout);
    const auto found = registry().find(name);
    if (found == registry().end()) {
        std::fprintf(stderr, "unknown test: %s\n", name.c_str());
        return list_tests(argv[0], stderr);
    }
    // The test library sees the program name and the arguments after the test's name.
    std::vector<char *> test_argv { argv[0] };
    test_argv.insert(test_argv.end(), argv + 2, argv + argc);
    // The closing null is not counted: "prog test_x -v2" has argc 3 and passes 2 arguments, prog
    // and -v2.
    test_argv.push_back(nullptr);
    return found->second(argc - 1, test_argv.data());
}
