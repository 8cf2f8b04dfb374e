// The floor of a sweep of the synthesis: the core's synthesis of every plant of a plants CSV
// file (the columns q, a1, a2, b0, b1 among others) in a plain loop over numbers already in
// memory, with the verdicts, as kalvor.synthesize_arrays runs it. Prints the best time of
// five runs per plant, to be set beside `python3 -m kalvor.sweep --serial` on the same file.
//
//     kalvor_sweep_floor PLANTS.csv

#include "Synthesis.h"

#include <kalvor/Arith.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Plant {
    double q, a1, a2, b0, b1;
};

std::vector<std::string> fields(std::string line) {
    if (!line.empty() && line.back() == '\r') // CRLF, as Python's csv writes lines
        line.pop_back();
    std::vector<std::string> out;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ','))
        out.push_back(field);
    return out;
}

// The plants of a file without quoted fields, which the random plants have none of.
std::vector<Plant> readPlants(const char *path) {
    std::ifstream file(path);
    std::string line;
    std::vector<std::string> header;
    while (std::getline(file, line))
        if (!line.empty() && line[0] != '#') {
            header = fields(line);
            break;
        }
    std::vector<std::size_t> places;
    for (const char *name : {"q", "a1", "a2", "b0", "b1"}) {
        const auto found = std::find(header.begin(), header.end(), name);
        if (found == header.end()) {
            std::cerr << path << ": no column " << name << '\n';
            std::exit(2);
        }
        places.push_back(static_cast<std::size_t>(found - header.begin()));
    }
    std::vector<Plant> plants;
    while (std::getline(file, line)) {
        const std::vector<std::string> row = fields(line);
        if (row.size() != header.size())
            continue;
        double v[5];
        for (std::size_t k = 0; k < 5; ++k)
            v[k] = std::strtod(row[places[k]].c_str(), nullptr);
        plants.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    return plants;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: kalvor_sweep_floor PLANTS.csv\n";
        return 2;
    }
    const std::vector<Plant> plants = readPlants(argv[1]);
    std::vector<TRegulatorData> results(plants.size());
    std::vector<unsigned char> verdicts(plants.size());
    double best = 1e300;
    std::size_t faults = 0;
    for (int run = 0; run < 5; ++run) {
        faults = 0;
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < plants.size(); ++k) {
            const Plant &p = plants[k];
            TRegulatorData data;
            try {
                data = kalvor::solveRiccati(p.q, p.a1, p.a2, p.b0, p.b1);
                kalvor::computeGains(data);
            } catch (const kalvor::FpError &) {
                ++faults;
            }
            verdicts[k] = static_cast<unsigned char>(kalvor::constraintsHold(data) |
                                                     kalvor::solved(data) << 1 |
                                                     kalvor::stabilising(data) << 2);
            results[k] = data;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        best = std::min(best, took.count());
    }
    std::printf("%zu plants, %zu faults, best of 5: %.3f s, %.2f us a plant\n", plants.size(),
                faults, best,
                1e6 * best / static_cast<double>(std::max<std::size_t>(plants.size(), 1)));
    return 0;
}
