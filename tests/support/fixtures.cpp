/*
 * Locates the LZFSE test data and loads it for the tests. The folder is fixed at compile time by
 * VESKO_FIXTURES_DIR, and the manifest is split into rows of text cells. A file that cannot be
 * opened fails the calling test and yields an empty result, so callers carry on without an
 * exception.
 */
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vesko::testing {

std::filesystem::path lzfseFixtureDir()
{
    return std::filesystem::path(VESKO_FIXTURES_DIR);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<LzfseFixture> lzfseManifest()
{
    std::ifstream in(lzfseFixtureDir() / "MANIFEST.tsv");
    if (!in) {
        ADD_FAILURE() << "cannot read " << lzfseFixtureDir() / "MANIFEST.tsv";
        return {};
    }
    std::vector<LzfseFixture> rows;
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::vector<std::string> cells;
        std::stringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, '\t'))
            cells.push_back(cell);
        // Pads a short row with empty cells, so the indexing below stays in range; cells past the
        // tenth are dropped.
        cells.resize(10);
        rows.push_back({ cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6], cells[7],
            cells[8], cells[9] });
    }
    return rows;
}

} // namespace vesko::testing
