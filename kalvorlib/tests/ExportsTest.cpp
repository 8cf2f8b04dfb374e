// The dynamic symbol table of libkalvorlib.so holds the five functions and the three
// integrators that report progress, and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// `nm -D --defined-only` of the library: one line per symbol, "value type name".
std::set<std::string> definedDynamicSymbols(std::set<std::string> *types) {
    const std::string command =
        std::string("'") + KALVOR_NM + "' -D --defined-only '" + KALVORLIB_FILE + "'";
    FILE *pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    std::set<std::string> names;
    if (pipe == nullptr)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string value, type, name;
        if (fields >> value >> type >> name) {
            names.insert(name);
            types->insert(name + " " + type);
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(ExportsTest, ExactlyTheEightFunctionsUndecorated) {
    std::set<std::string> types;
    EXPECT_EQ(definedDynamicSymbols(&types),
              (std::set<std::string>{"GetRank", "GetRoots", "RK2", "RK4", "RK8", "RK2WithProgress",
                                     "RK4WithProgress", "RK8WithProgress"}));
    EXPECT_EQ(types, (std::set<std::string>{"GetRank T", "GetRoots T", "RK2 T", "RK4 T", "RK8 T",
                                            "RK2WithProgress T", "RK4WithProgress T",
                                            "RK8WithProgress T"}));
}

} // namespace
