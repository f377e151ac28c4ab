// Codec throughput on the fixture classes, each beside a memcpy of the same size measured
// in the same run, and the compression ratio. A summary table follows Google Benchmark's own
// output.

#include "codec/lzfse.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vesko::codec::lzfseDecodeInto;
using vesko::codec::lzfseEncode;

// One input with its compressed forms, made before the timed runs and read by them through a
// pointer.
struct Sample {
    // Also the second half of the benchmark names, such as "decode/text4096", under which the
    // summary looks up its figures.
    std::string name; // fixture stem
    std::string label; // class shown in the summary
    Bytes raw;
    Bytes reference; // the reference encoder's stream; empty where none was made
    Bytes ours; // our encoder's stream
    // The stream the decode runs read: the reference's where there is one.
    const Bytes& stream() const { return reference.empty() ? ours : reference; }
};

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which samples() takes as a missing
    // fixture. The stream-buffer iterators keep whitespace bytes, which formatted reading would
    // skip.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<Sample>& samples()
{
    // Built once, on the first call. The registered benchmarks keep pointers to the elements, so
    // the vector must not grow or be reordered after main has registered them.
    static std::vector<Sample> all = [] {
        const std::filesystem::path dir = std::filesystem::path(VESKO_FIXTURES_DIR);
        const std::pair<const char*, const char*> classes[] = {
            { "text4096", "text" },
            { "json64k", "JSON" },
            { "js1m", "JavaScript" },
            { "mixed3m", "mixed binary" },
            { "random256k", "random" },
            { "zeros1m", "zeros" },
        };
        std::vector<Sample> list;
        for (auto [name, label] : classes) {
            Sample sample { name, label, readFile(dir / (std::string(name) + ".raw")),
                readFile(dir / (std::string(name) + ".lzfse")), {} };
            // Either file missing or empty ends the whole program with status 2, before a
            // benchmark has run.
            if (sample.raw.empty() || sample.reference.empty()) {
                std::fprintf(stderr, "bench: fixture %s is missing under %s\n", name, dir.c_str());
                std::exit(2);
            }
            // Encoded here, outside the timed loops, to give the size for the ratio column.
            sample.ours = lzfseEncode(sample.raw);
            list.push_back(std::move(sample));
        }
        // Runs far longer than the longest match: the encoder must stay linear in them. There is no
        // reference stream of this one; its memcpy baseline is measured in the same run.
        Sample runs { "runs64m", "long runs", Bytes(std::size_t { 64 } << 20, 0), {}, {} };
        // The input is 64 << 20 = 67,108,864 zero bytes. With its reference empty, stream()
        // returns this encoding, so the decode run reads our own stream.
        runs.ours = lzfseEncode(runs.raw);
        list.push_back(std::move(runs));
        return list;
    }();
    return all;
}

void memcpyBaseline(benchmark::State& state, const Sample* sample)
{
    Bytes out(sample->raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), sample->raw.data(), sample->raw.size());
        // Together with ClobberMemory this keeps the compiler from dropping a copy whose result is
        // not read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts raw bytes: 1,000 iterations over 4,096 bytes make 4,096,000. The library derives from
    // it the bytes_per_second counter that SummaryReporter collects.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->raw.size()));
}

void decode(benchmark::State& state, const Sample* sample)
{
    // Allocated once, at exactly the raw size, so the loop times decoding without allocation.
    Bytes out(sample->raw.size());
    for (auto _ : state) {
        auto status = lzfseDecodeInto(sample->stream(), out);
        if (!status.ok() || status.size != sample->raw.size()) {
            // The loop must be left after this call. The run is then marked as failed, and
            // ReportRuns keeps its figure out of the summary.
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->raw.size()));
}

void encode(benchmark::State& state, const Sample* sample)
{
    for (auto _ : state) {
        // The stream is a new vector in each iteration, so its allocation and release are part of
        // the measured time, unlike in the two benchmarks above.
        Bytes stream = lzfseEncode(sample->raw);
        benchmark::DoNotOptimize(stream.data());
    }
    // Throughput is measured on the input, not on the compressed output, which makes it comparable
    // with memcpy and decode.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->raw.size()));
}

// Collects every run's throughput so that the summary can set each figure against the memcpy
// baseline of the same sample.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class prints the usual console lines; without this call they would be lost.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            // Stored in decimal megabytes per second: 2.5e9 bytes per second becomes 2500. A later
            // run of the same name replaces the earlier figure.
            if (it != run.counters.end() && !run.error_occurred)
                m_throughput[run.benchmark_name()] = it->second.value / 1e6;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-13s %10s %10s %10s %8s %8s %10s %10s %7s %10s %7s\n", "class", "raw bytes", "ours",
            "reference", "ratio", "ref", "memcpy", "decode", "x mcp", "encode", "x mcp");
        for (const Sample& s : samples()) {
            // The prefixes must match those registered in main. A benchmark that was filtered out
            // or failed yields 0 here.
            double copy = rate("memcpy/" + s.name), dec = rate("decode/" + s.name),
                   enc = rate("encode/" + s.name);
            // The dashes stay for a sample without a reference stream, as with the long runs.
            char reference[32] = "-";
            char referenceRatio[32] = "-";
            if (!s.reference.empty()) {
                std::snprintf(reference, sizeof reference, "%zu", s.reference.size());
                std::snprintf(referenceRatio, sizeof referenceRatio, "%.2f%%", percent(s.reference, s.raw));
            }
            // A memcpy figure of 0 gives a factor of 0 in place of a division by zero. With memcpy
            // at 8000 MB/s and decode at 2000, the factor is 0.250.
            std::printf("%-13s %10zu %10zu %10s %7.2f%% %8s %8.0fMB/s %8.0fMB/s %7.3f %8.1fMB/s %7.4f\n",
                s.label.c_str(), s.raw.size(), s.ours.size(), reference, percent(s.ours, s.raw),
                referenceRatio, copy, dec, copy > 0 ? dec / copy : 0.0, enc, copy > 0 ? enc / copy : 0.0);
        }
        std::printf("ratio: compressed size as a share of the raw size; x mcp: throughput over memcpy's\n");
    }

private:
    double rate(const std::string& name) const
    {
        auto it = m_throughput.find(name);
        return it == m_throughput.end() ? 0.0 : it->second;
    }
    static double percent(const Bytes& part, const Bytes& whole)
    {
        // A stream of 1,024 bytes for 4,096 raw ones gives 25, so smaller is better.
        return whole.empty() ? 0.0
                             : 100.0 * static_cast<double>(part.size()) / static_cast<double>(whole.size());
    }

    std::map<std::string, double> m_throughput;
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argc and argv before the samples are loaded and
    // encoded.
    benchmark::Initialize(&argc, argv);
    for (const Sample& sample : samples()) {
        // The pointer stays valid because samples() returns a reference to a static vector, and
        // the loop variable refers to its element, not to a copy.
        benchmark::RegisterBenchmark(("memcpy/" + sample.name).c_str(), memcpyBaseline, &sample);
        benchmark::RegisterBenchmark(("decode/" + sample.name).c_str(), decode, &sample);
        benchmark::RegisterBenchmark(("encode/" + sample.name).c_str(), encode, &sample);
    }
    SummaryReporter reporter;
    // Passing the reporter puts it in place of the default console one; its Finalize prints the
    // table once the runs are over.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
