// One scheme request, end to end through the handler (URL, path rules, pack read, decode and
// the answer), beside reading and decoding the same pack directly, for the entry page and for
// a 1 MiB script. The summary after Google Benchmark's table gives the handler's time over the
// direct one: what the handler itself adds.

#include "codec/lzfse.h"
#include "content/nimbrel_scheme_handler.h"
#include "content/pack_store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vesko::content::NimbrelSchemeHandler;
using vesko::content::PackStore;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An entry page of the usual shape: a head with styles and a few script tags.
Bytes entryPage()
{
    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>ovix</title>\n<style>\n";
    // The index runs from 0 to 39 and the opacity digit is its remainder by 10, so layer 37 gets
    // `opacity: 0.7`. The rules are alike but not identical, which gives the encoder near repeats.
    for (int i = 0; i < 40; ++i)
        page += ".layer-" + std::to_string(i) + " { position: absolute; inset: 0; opacity: 0."
            + std::to_string(i % 10) + "; }\n";
    page += "</style>\n</head>\n<body>\n<canvas id=\"scene\"></canvas>\n";
    for (const char* script : { "vendor/three.module.js", "scene/camera.js", "scene/dunes.js", "main.js" })
        page += std::string("<script type=\"module\" src=\"") + script + "\"></script>\n";
    page += "</body>\n</html>\n";
    return { page.begin(), page.end() };
}

// 1 MiB of script-like text from a fixed seed: identifiers, keywords, numbers and punctuation
// in the proportions of minified-but-readable library code.
Bytes script1m()
{
    static const char* const words[]
        = { "function", "return", "const", "let", "this", "new", "if", "else", "for", "while", "typeof",
              "undefined", "null", "true", "false", "Math", "Float32Array", "position", "normal", "uniforms",
              "geometry", "material", "camera", "matrixWorld", "update", "length", "push", "value" };
    static const char* const marks[] = { "(", ")", "{", "}", ";", ",", ".", " = ", " + ", " * ",
        " === ", "\n", "\n  ", "[", "]", " => ", ": " };
    // The generator is a xorshift, whose state must start non-zero: from zero every step would
    // give zero again. The fixed start makes each run compress the same bytes.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string text;
    text.reserve(1 << 20);
    while (text.size() < (1u << 20)) {
        // One draw makes both choices: its low two bits select the kind (words for 0 and 1, so
        // half the picks, marks for 2, a number below 1000 for 3), and the bits from 8 up select
        // the item, so the two choices share no bits.
        std::uint64_t pick = next();
        switch (pick % 4) {
        case 0:
        case 1:
            text += words[(pick >> 8) % std::size(words)];
            break;
        case 2:
            text += marks[(pick >> 8) % std::size(marks)];
            break;
        default:
            text += std::to_string((pick >> 8) % 1000);
            break;
        }
    }
    // The last piece can overshoot, so the text is cut to exactly 1048576 bytes, even in the
    // middle of a word.
    text.resize(1u << 20);
    return { text.begin(), text.end() };
}

// `name` ends the benchmark names and labels the summary row, `relativePath` gives both the pack's
// place and the request URL, and `content` is the uncompressed form whose size every answer is
// checked against.
struct Sample {
    std::string name;
    std::string relativePath;
    Bytes content;
};

// The content root lives in a temporary folder for the life of the process.
struct Store {
    // The destructor removes `folder` with everything in it; `root` is the subfolder handed to the
    // pack store and the handler.
    fs::path folder;
    fs::path root;
    std::vector<Sample> samples;

    Store()
    {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable string and
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vesko-scheme-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "bench: cannot make a temporary folder\n");
            std::exit(2);
        }
        folder = pattern;
        root = folder / "nimbrels";
        fs::create_directory(root);
        samples = { { "entry", "ovix/index.html", entryPage() },
            { "script1m", "ovix/vendor/three.module.js", script1m() } };
        for (const Sample& sample : samples) {
            // The output stream is a temporary, destroyed at the end of its statement, so each
            // pack is flushed and closed before a benchmark reads it.
            Bytes stream = vesko::codec::lzfseEncode(sample.content);
            std::ofstream(PackStore(root).packed(sample.relativePath), std::ios::binary)
                .write(reinterpret_cast<const char*>(stream.data()),
                    static_cast<std::streamsize>(stream.size()));
        }
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { fs::remove_all(folder); }
};

// Built on the first call, which main makes before any timing, and destroyed at normal exit. The
// samples are not changed after construction, so pointers to them stay valid for the registered
// benchmarks.
Store& store()
{
    static Store instance;
    return instance;
}

// Keeps what a web view would keep of an answer, and nothing more.
class MinimalTask : public vesko::platform::SchemeTask {
public:
    explicit MinimalTask(const std::string& url)
        : m_url(url)
    {
    }
    std::optional<std::string> requestUrl() const override { return m_url; }
    void didReceiveResponse(const vesko::platform::HttpResponse& response) override
    {
        status = response.statusCode;
    }
    // Takes over the handler's buffer instead of copying it, so no extra copy is counted in the
    // handler's time.
    void didReceiveData(Bytes&& data) override { body = std::move(data); }
    void didFinish() override { }
    // No HTTP status is negative, so a failure can't pass the check for 200; neither can a task
    // that got no response, which stays at 0.
    void didFailWithError(vesko::platform::UrlError) override { status = -1; }

    int status = 0;
    Bytes body;

private:
    // Only a reference: the string given to the constructor must outlive the task.
    const std::string& m_url;
};

void handlerRequest(benchmark::State& state, const Sample* sample)
{
    // The handler and the URL are made once, outside the timed loop; each iteration pays for a new
    // task and its request.
    NimbrelSchemeHandler handler(store().root);
    const std::string url = "nimbrel://app/" + sample->relativePath + "?app=1&view=shot";
    for (auto _ : state) {
        MinimalTask task(url);
        handler.startURLSchemeTask(task);
        // The result is read as soon as the call returns, so the answer must have been delivered
        // by then. Only the size is compared, which keeps the check cheap inside the timed loop.
        if (task.status != 200 || task.body.size() != sample->content.size()) {
            state.SkipWithError("the handler did not serve the pack");
            break;
        }
        benchmark::DoNotOptimize(task.body.data());
    }
    // Counts decoded bytes, not packed ones, as the direct benchmark does, so the two throughputs
    // compare.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->content.size()));
}

void directReadDecode(benchmark::State& state, const Sample* sample)
{
    // Resolved before the loop, so the direct time holds no path work.
    const fs::path pack = PackStore(store().root).packed(sample->relativePath);
    for (auto _ : state) {
        std::optional<Bytes> body = vesko::content::readPackFile(pack);
        if (!body || body->size() != sample->content.size()) {
            state.SkipWithError("the pack does not decode");
            break;
        }
        benchmark::DoNotOptimize(body->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample->content.size()));
}

// Keeps each run's time per iteration (the median when repetitions are asked for) so that the
// summary can set the handler against the direct read of the same pack.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            // A median replaces whatever is stored, and a plain run never replaces a median.
            // Without repetitions the plain run stands.
            if (median || !m_fromMedian.count(name)) {
                // The accumulated time is in seconds over all iterations: 0.5 s over 1000
                // iterations is stored as 0.0005 and printed as 500.0us.
                m_seconds[name] = run.real_accumulated_time / static_cast<double>(run.iterations);
                m_fromMedian[name] = median;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-10s %10s %12s %12s %8s\n", "sample", "bytes", "handler", "direct", "ratio");
        for (const Sample& sample : store().samples) {
            double handler = seconds("handler/" + sample.name), direct = seconds("direct/" + sample.name);
            // Zero means that no time was recorded, for instance because a filter left that
            // benchmark out or it failed. The row then shows dashes, and the division below never
            // meets a zero.
            if (handler <= 0 || direct <= 0) {
                std::printf(
                    "%-10s %10zu %12s %12s %8s\n", sample.name.c_str(), sample.content.size(), "-", "-", "-");
                continue;
            }
            std::printf("%-10s %10zu %10.1fus %10.1fus %8.3f\n", sample.name.c_str(), sample.content.size(),
                handler * 1e6, direct * 1e6, handler / direct);
        }
        std::printf("ratio: a request through the handler over reading and decoding its pack directly\n");
    }

private:
    double seconds(const std::string& name) const
    {
        auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> m_seconds;
    std::map<std::string, bool> m_fromMedian;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come first: it takes the library's own flags, such as the filter and the repetitions,
    // out of the arguments.
    benchmark::Initialize(&argc, argv);
    for (const Sample& sample : store().samples) {
        benchmark::RegisterBenchmark(("handler/" + sample.name).c_str(), handlerRequest, &sample);
        benchmark::RegisterBenchmark(("direct/" + sample.name).c_str(), directReadDecode, &sample);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
