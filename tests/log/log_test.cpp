// The log file itself, in the Logs folder of the simulated home: its name, its lines, its
// time stamps and its rotation.
#include "log/log.h"
#include "platform/sim/sim_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace sim = vesko::platform::sim;
using vesko::platform::LocalTime;
using vesko::platform::Value;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names of what the Logs folder holds, sorted.
std::vector<std::string> logsFolder(const sim::SimPlatform& platform)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(platform.logsDirectory()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The simulated platform with a display name of any kind of value in its bundle.
class OtherBundle final : public vesko::platform::Bundle {
public:
    OtherBundle(const vesko::platform::Bundle& base, std::optional<Value> displayName)
        : m_base(base)
        , m_displayName(std::move(displayName))
    {
    }
    std::optional<Value> infoValue(const std::string& key) const override
    {
        return key == "CFBundleDisplayName" ? m_displayName : m_base.infoValue(key);
    }
    std::optional<std::string> bundleIdentifier() const override { return m_base.bundleIdentifier(); }
    std::string bundlePath() const override { return m_base.bundlePath(); }
    std::optional<fs::path> resourcesFolder() const override { return m_base.resourcesFolder(); }
    std::optional<vesko::platform::Image> imageNamed(const std::string& name) const override
    {
        return m_base.imageNamed(name);
    }

private:
    const vesko::platform::Bundle& m_base;
    std::optional<Value> m_displayName;
};

// The simulated file system with appends or moves that fail, as on a full disk or when
// something holds the previous log's place.
class FailingFiles final : public vesko::platform::FileSystem {
public:
    explicit FailingFiles(vesko::platform::FileSystem& base)
        : m_base(base)
    {
    }
    bool failAppends = false; // the file opens, the write fails
    bool failMoves = false;

    std::optional<std::uint64_t> fileSize(const fs::path& path) const override
    {
        return m_base.fileSize(path);
    }
    bool removeItem(const fs::path& path) override { return m_base.removeItem(path); }
    bool moveItem(const fs::path& from, const fs::path& to) override
    {
        return !failMoves && m_base.moveItem(from, to);
    }
    bool appendToFile(const fs::path& path, std::span<const std::uint8_t> bytes) override
    {
        return !failAppends && m_base.appendToFile(path, bytes);
    }
    bool writeFile(const fs::path& path, std::span<const std::uint8_t> bytes) override
    {
        return m_base.writeFile(path, bytes);
    }

private:
    vesko::platform::FileSystem& m_base;
};

// The simulated platform with another bundle or another file system in place of its own.
class Substituted final : public vesko::platform::Platform {
public:
    explicit Substituted(sim::SimPlatform& base)
        : m_base(base)
    {
    }

    // A display name of any kind of value, or none.
    void setDisplayName(std::optional<Value> name) { m_bundle.emplace(m_base.bundle(), std::move(name)); }
    void setFileSystem(vesko::platform::FileSystem& files) { m_files = &files; }

    const vesko::platform::Bundle& bundle() const override
    {
        return m_bundle ? static_cast<const vesko::platform::Bundle&>(*m_bundle) : m_base.bundle();
    }
    vesko::platform::FileSystem& fileSystem() override { return m_files ? *m_files : m_base.fileSystem(); }

    vesko::platform::Application& application() override { return m_base.application(); }
    vesko::platform::Defaults& defaults() override { return m_base.defaults(); }
    const vesko::platform::ProcessInfo& processInfo() const override { return m_base.processInfo(); }
    const vesko::platform::PowerSources& powerSources() const override { return m_base.powerSources(); }
    const vesko::platform::Screens& screens() const override { return m_base.screens(); }
    vesko::platform::RunLoop& runLoop() override { return m_base.runLoop(); }
    vesko::platform::NotificationCenter& sleepAndSessionEvents() override
    {
        return m_base.sleepAndSessionEvents();
    }
    vesko::platform::NotificationCenter& screenAndPowerEvents() override
    {
        return m_base.screenAndPowerEvents();
    }
    vesko::platform::DistributedNotificationCenter& distributedNotificationCenter() override
    {
        return m_base.distributedNotificationCenter();
    }
    const vesko::platform::RunningCopies& runningCopies() const override { return m_base.runningCopies(); }
    vesko::platform::LoginItemService& loginItemService() override { return m_base.loginItemService(); }
    vesko::platform::UpdateInstaller& updateInstaller() override { return m_base.updateInstaller(); }
    fs::path homeDirectory() const override { return m_base.homeDirectory(); }
    fs::path logsDirectory() const override { return m_base.logsDirectory(); }
    LocalTime now() const override { return m_base.now(); }
    std::shared_ptr<vesko::platform::UpdateController> makeUpdateController() override
    {
        return m_base.makeUpdateController();
    }
    std::shared_ptr<vesko::platform::Window> makeWindow(
        const vesko::platform::WindowDescription& description) override
    {
        return m_base.makeWindow(description);
    }
    std::shared_ptr<vesko::platform::WebView> makeWebView(
        vesko::platform::Rect frame, vesko::platform::WebViewConfiguration configuration) override
    {
        return m_base.makeWebView(frame, std::move(configuration));
    }
    std::shared_ptr<vesko::platform::StatusItem> makeStatusItem() override { return m_base.makeStatusItem(); }
    std::shared_ptr<vesko::platform::Menu> makeMenu() override { return m_base.makeMenu(); }

private:
    sim::SimPlatform& m_base;
    std::optional<OtherBundle> m_bundle;
    vesko::platform::FileSystem* m_files = nullptr;
};

TEST(LogTimestamp, IsoDateAndTimeToTheSecondWithTheZoneOffsetOrZ)
{
    struct Case {
        std::int64_t seconds;
        std::int32_t offset;
        const char* stamp;
    };
    const Case cases[] = {
        { 1735689600, 0, "2025-01-01T00:00:00Z" },
        { 1735689600, 3600, "2025-01-01T01:00:00+01:00" },
        // The local date may be the day before.
        { 1735689600, -3600, "2024-12-31T23:00:00-01:00" },
        { 1735689600, 5 * 3600 + 45 * 60, "2025-01-01T05:45:00+05:45" },
        { 1735689600, -(3 * 3600 + 30 * 60), "2024-12-31T20:30:00-03:30" },
        { 1735689600, 14 * 3600, "2025-01-01T14:00:00+14:00" },
        { 1735689600, -12 * 3600, "2024-12-31T12:00:00-12:00" },
        { 951868799, 0, "2000-02-29T23:59:59Z" },
        { 951868799, 60, "2000-03-01T00:00:59+00:01" },
        { 0, 0, "1970-01-01T00:00:00Z" },
        { 4102444799, 0, "2099-12-31T23:59:59Z" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(vesko::logTimestamp(LocalTime { c.seconds, c.offset }), c.stamp)
            << c.seconds << " " << c.offset;
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform.ready());
        platform.world().startSecondsSinceEpoch = 1735689600;
        platform.world().utcOffsetSeconds = 3600;
    }

    fs::path current() const { return platform.logsDirectory() / "Demo.log"; }
    fs::path previous() const { return platform.logsDirectory() / "Demo.old.log"; }

    sim::SimPlatform platform;
};

TEST_F(LogFile, FirstCallCreatesTheFileWithOneLine)
{
    ASSERT_FALSE(fs::exists(current()));
    vesko::log(platform, "launch 1.4 from /Applications/Demo.app");
    EXPECT_EQ(readText(current()), "2025-01-01T01:00:00+01:00 launch 1.4 from /Applications/Demo.app\n");
    EXPECT_EQ(logsFolder(platform), (std::vector<std::string> { "Demo.log" }));
}

TEST_F(LogFile, LaterCallsAppendUnderTheirOwnTimeStamps)
{
    vesko::log(platform, "rate 60");
    platform.advance(61.5);
    vesko::log(platform, "rate 30");
    EXPECT_EQ(readText(current()),
        "2025-01-01T01:00:00+01:00 rate 60\n"
        "2025-01-01T01:01:01+01:00 rate 30\n");
}

TEST_F(LogFile, MessagesAreWrittenAsTheyAreButOnOneLine)
{
    struct Case {
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        // A line break or another control character would let text from outside start a line
        // of its own under a time stamp it chose; it is escaped.
        { "two\nlines", "2025-01-01T01:00:00+01:00 two\\nlines\n" },
        { "1.0\n2025-01-01T00:00:00Z installed\r",
            "2025-01-01T01:00:00+01:00 1.0\\n2025-01-01T00:00:00Z installed\\r\n" },
        { "bell\a del\x7f tab\tkept", "2025-01-01T01:00:00+01:00 bell\\x07 del\\x7f tab\tkept\n" },
        { "", "2025-01-01T01:00:00+01:00 \n" },
        { "  padded  ", "2025-01-01T01:00:00+01:00   padded  \n" },
        { "d\u00fcne \\ %s %n", "2025-01-01T01:00:00+01:00 d\u00fcne \\ %s %n\n" },
        // The Unicode line breaks, which readers that split lines by them take for one; the
        // characters around them in their blocks are kept.
        { "a\u2028b\u2029c\u0085d", "2025-01-01T01:00:00+01:00 a\\u2028b\\u2029c\\u0085d\n" },
        { "\u2027\u202a\u0084\u00a0", "2025-01-01T01:00:00+01:00 \u2027\u202a\u0084\u00a0\n" },
    };
    for (const Case& c : cases) {
        fs::remove(current());
        vesko::log(platform, c.message);
        EXPECT_EQ(readText(current()), c.line);
    }
}

TEST_F(LogFile, RotatesOnlyOncePastOneMillionBytes)
{
    struct Case {
        std::size_t size;
        bool previousExists;
        bool rotated;
    };
    const Case cases[] = {
        { 999999, false, false },
        { 1000000, false, false },
        { 1000000, true, false },
        { 1000001, false, true },
        { 1000001, true, true },
        { 5000000, true, true },
    };
    const std::string entry = "2025-01-01T01:00:00+01:00 rate 60\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.previousExists ? " with a previous log" : ""));
        fs::remove(current());
        fs::remove(previous());
        const std::string old = std::string(c.size - 1, 'x') + "\n";
        writeText(current(), old);
        if (c.previousExists)
            writeText(previous(), "the generation before\n");

        vesko::log(platform, "rate 60");

        if (c.rotated) {
            // The entry that rotates is the first line of the new log; one generation is kept.
            EXPECT_EQ(readText(current()), entry);
            EXPECT_EQ(readText(previous()), old);
            EXPECT_EQ(logsFolder(platform), (std::vector<std::string> { "Demo.log", "Demo.old.log" }));
        } else {
            EXPECT_EQ(fs::file_size(current()), c.size + entry.size());
            EXPECT_EQ(readText(current()).substr(c.size), entry);
            EXPECT_EQ(fs::exists(previous()), c.previousExists);
            if (c.previousExists) {
                EXPECT_EQ(readText(previous()), "the generation before\n");
            }
        }
    }
}

TEST_F(LogFile, MissingLogsFolderMakesEveryCallASilentNoOp)
{
    ASSERT_TRUE(platform.setLogsFolderPresent(false));
    vesko::log(platform, "launch");
    vesko::log(platform, "rate 60");
    EXPECT_FALSE(fs::exists(platform.logsDirectory()));
    EXPECT_TRUE(platform.trace().lines("log").empty());
}

TEST_F(LogFile, EntryThatCannotBeAppendedNeverReplacesTheLog)
{
    FailingFiles files(platform.fileSystem());
    files.failAppends = true;
    Substituted withFullDisk(platform);
    withFullDisk.setFileSystem(files);

    writeText(current(), "2025-01-01T00:00:00Z launch 1.4\n");
    vesko::log(withFullDisk, "rate 60");
    EXPECT_EQ(readText(current()), "2025-01-01T00:00:00Z launch 1.4\n");

    // A log that is not there yet is still written whole.
    fs::remove(current());
    vesko::log(withFullDisk, "rate 60");
    EXPECT_EQ(readText(current()), "2025-01-01T01:00:00+01:00 rate 60\n");
}

TEST_F(LogFile, FailedRotationAppendsToTheBigLogAndIsTriedAgainNextTime)
{
    FailingFiles files(platform.fileSystem());
    files.failMoves = true;
    Substituted withStuckMove(platform);
    withStuckMove.setFileSystem(files);

    const std::string big(1000001, 'x');
    writeText(current(), big);
    vesko::log(withStuckMove, "rate 60");
    EXPECT_EQ(readText(current()), big + "2025-01-01T01:00:00+01:00 rate 60\n");

    files.failMoves = false;
    vesko::log(withStuckMove, "rate 30");
    EXPECT_EQ(readText(current()), "2025-01-01T01:00:00+01:00 rate 30\n");
    EXPECT_EQ(readText(previous()), big + "2025-01-01T01:00:00+01:00 rate 60\n");
}

// What stands at the log's place and is no regular file is never written: a dangling symbolic
// link is not followed out of the Logs folder into a new file, and a FIFO that no one reads does
// not hold the caller; each refusal says so in one line on standard error.
TEST_F(LogFile, WhatIsNoRegularFileAtTheLogsPlaceIsLeftAlone)
{
    const fs::path outside = platform.homeDirectory() / "elsewhere.txt";
    fs::create_symlink(outside, current());
    ::testing::internal::CaptureStderr();
    vesko::log(platform, "rate 60");
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(current())));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);

    fs::remove(current());
    ASSERT_EQ(::mkfifo(current().c_str(), 0644), 0);
    ::testing::internal::CaptureStderr();
    auto logged = std::async(std::launch::async, [this] { vesko::log(platform, "rate 30"); });
    if (logged.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the log waits for a reader of the FIFO";
        // Lets the waiting open through, so that the test ends.
        int reader = ::open(current().c_str(), O_RDONLY | O_NONBLOCK);
        logged.wait();
        ::close(reader);
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not a regular file"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(current())));
    EXPECT_EQ(logsFolder(platform), (std::vector<std::string> { "Demo.log" }));
}

// A write cut short (here by a file size limit, as a full disk would) leaves the log as it was,
// so that the next entry does not join half of this one.
TEST_F(LogFile, AShortWriteLeavesNoHalfEntry)
{
    const std::string old = "2025-01-01T00:00:00Z launch 1.4\n";
    writeText(current(), old);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction quiet { };
    quiet.sa_handler = SIG_IGN;
    struct sigaction previousAction { };
    ::sigaction(SIGXFSZ, &quiet, &previousAction);
    rlimit small = saved;
    small.rlim_cur = old.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    vesko::log(platform, "a message far longer than the ten bytes that still fit");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_EQ(readText(current()), old);

    vesko::log(platform, "rate 60");
    EXPECT_EQ(readText(current()), old + "2025-01-01T01:00:00+01:00 rate 60\n");
}

TEST(LogName, DisplayNameWhenItIsTextAndVeskoOtherwise)
{
    struct Case {
        std::optional<Value> displayName;
        const char* current;
        const char* previous;
    };
    const Case cases[] = {
        { std::string("Demo"), "Demo.log", "Demo.old.log" },
        { std::string("My Dunes"), "My Dunes.log", "My Dunes.old.log" },
        // Only the last extension makes way for "old.log".
        { std::string("A.B"), "A.B.log", "A.B.old.log" },
        { std::nullopt, "Vesko.log", "Vesko.old.log" },
        { std::int64_t { 7 }, "Vesko.log", "Vesko.old.log" },
        { true, "Vesko.log", "Vesko.old.log" },
        // A name that begins with "/" still names a file in the Logs folder.
        { std::string("/Demo"), "Demo.log", "Demo.old.log" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        sim::SimPlatform base;
        ASSERT_TRUE(base.ready());
        Substituted platform(base);
        platform.setDisplayName(c.displayName);
        // Past the limit, so that the second call rotates into the previous log's place.
        writeText(base.logsDirectory() / c.current, std::string(1000001, 'x'));
        vesko::log(platform, "first");
        EXPECT_EQ(logsFolder(base), (std::vector<std::string> { c.current, c.previous }));
        EXPECT_EQ(fs::file_size(base.logsDirectory() / c.previous), 1000001u);
        EXPECT_TRUE(readText(base.logsDirectory() / c.current).ends_with(" first\n"));
    }
}

TEST(LogName, ANameThatLeadsOutOfTheLogsFolderCountsAsAbsent)
{
    for (const char* name : { "../Escaped", "/../Escaped", "Dunes/Demo", "../../../../../../tmp/Escaped" }) {
        SCOPED_TRACE(name);
        sim::SimPlatform base;
        ASSERT_TRUE(base.ready());
        fs::create_directories(base.logsDirectory() / "Dunes");
        Substituted platform(base);
        platform.setDisplayName(std::string(name));
        EXPECT_EQ(vesko::logName(platform.bundle()), "Vesko");
        EXPECT_EQ(vesko::unusableLogName(platform.bundle()), std::optional<std::string>(name));
        vesko::log(platform, "first");
        EXPECT_EQ(logsFolder(base), (std::vector<std::string> { "Dunes", "Vesko.log" }));
        EXPECT_TRUE(fs::is_empty(base.logsDirectory() / "Dunes"));
        EXPECT_FALSE(fs::exists(base.logsDirectory().parent_path() / "Escaped.log"));
    }
}

} // namespace
