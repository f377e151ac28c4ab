/*
 * Runs a scenario line by line: each line is split into words, checked, and turned into a change
 * of the simulated world, a served answer, a file on disk or an event sent to the platform.
 * Control passes from runScenario through runLine to runWords, which hands `set`, the `serve`
 * family and the events to methods of their own. The launch flag orders the script: some settings
 * are refused after launch, events are refused before it. A wrong line yields a malformed result
 * and stops the run, while an event that finds nothing to act on leaves a note in the trace and
 * the run goes on.
 */
#include "tools/scenario/scenario.h"

#include "content/pack_store.h"
#include "platform/sim/notifications.h"
#include "tools/scenario/packs.h"
#include "util/path_component.h"
#include "util/posix_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <type_traits>
#include <utility>

namespace vesko::scenario {

using namespace platform;
using namespace platform::sim;

namespace {

    using Words = std::vector<std::string>;
    using Result = ScenarioRunner::Result;
    using Outcome = ScenarioRunner::Outcome;

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    Result malformed(std::string message)
    {
        return Result { Outcome::malformed, std::move(message) };
    }

    // Used where the shape of a command is wrong; a word of the right shape with a bad value
    // mostly gets a message that quotes the word.
    Result usage(std::string_view form)
    {
        return malformed("usage: " + std::string(form));
    }

    std::string inQuotes(std::string_view word)
    {
        return "\"" + std::string(word) + "\"";
    }

    // The whole word must be a finite number. from_chars stops at the first character it cannot
    // use, so "12x" parses as 12 with `end` before the x and is refused. It also reads "inf" and
    // "nan", which is why finiteness is tested, and it skips no blanks and takes no leading plus.
    std::optional<double> number(std::string_view word)
    {
        double value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // A span of time: zero is allowed, a negative number is refused like a word that is no number.
    std::optional<double> seconds(std::string_view word)
    {
        std::optional<double> value = number(word);
        if (value && *value < 0)
            return std::nullopt;
        return value;
    }

    // The range is that of `Integer`: from_chars reports a value that does not fit as an error, so
    // an oversized number is refused and not wrapped. "3.5" is refused too, since parsing ends at
    // the point and leaves characters over.
    template <typename Integer> std::optional<Integer> whole(std::string_view word)
    {
        Integer value = 0;
        auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error != std::errc() || end != word.data() + word.size())
            return std::nullopt;
        return value;
    }

    std::optional<bool> onOff(std::string_view word)
    {
        if (word == "on")
            return true;
        if (word == "off")
            return false;
        return std::nullopt;
    }

    // "X,Y,W,H": exactly four numbers.
    std::optional<Rect> rect(std::string_view word)
    {
        double parts[4] {};
        for (int i = 0; i < 4; ++i) {
            std::size_t comma = word.find(',');
            // The first three numbers need a comma after them and the fourth must have none.
            // "1,2,3" therefore fails at i = 2, where a comma is due, and "1,2,3,4,5" fails at i =
            // 3, where one is left.
            if ((i < 3) != (comma != std::string_view::npos))
                return std::nullopt;
            std::optional<double> value = number(word.substr(0, comma));
            if (!value)
                return std::nullopt;
            parts[i] = *value;
            // Drops the number and its comma. For "0,25,800,600" the word becomes "25,800,600",
            // then "800,600", then "600", and is empty after the last part.
            word.remove_prefix(i < 3 ? comma + 1 : word.size());
        }
        return Rect { parts[0], parts[1], parts[2], parts[3] };
    }

    std::optional<LoginItemStatus> loginStatus(std::string_view word)
    {
        std::optional<int> value = whole<int>(word);
        // The range is checked before the cast, so no number outside 0 to 3 becomes a status.
        if (!value || *value < 0 || *value > 3)
            return std::nullopt;
        return static_cast<LoginItemStatus>(*value);
    }

    std::optional<Notification> notification(std::string_view word)
    {
        // Goes through the candidates and compares the name notificationName gives each, so the
        // spelling is kept in one place. A new notification can be posted from a scenario once it
        // is added to this list.
        for (Notification candidate : { Notification::willSleep, Notification::screensDidSleep,
                 Notification::didWake, Notification::screensDidWake, Notification::sessionDidResignActive,
                 Notification::sessionDidBecomeActive, Notification::screenParametersChanged,
                 Notification::powerStateChanged, Notification::thermalStateChanged }) {
            if (notificationName(candidate) == word)
                return candidate;
        }
        return std::nullopt;
    }

    // "true" and "false" are booleans, any other word is text.
    Value boolOrText(const std::string& word)
    {
        // The comparison yields a bool, so the Value holds a boolean here and a string below.
        // "True" or "1" stays text.
        if (word == "true" || word == "false")
            return word == "true";
        return word;
    }

    // "none" means the value is absent.
    std::optional<std::string> textOrNone(const std::string& word)
    {
        if (word == "none")
            return std::nullopt;
        return word;
    }

    // A view of the caller's characters, not a copy: `text` must outlive the use of the span.
    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
    }

    // The world commands describe the platform before the application starts.
    bool isWorldOnly(const Words& words)
    {
        // `words` must not be empty; runLine returns before this for a line without words.
        const std::string& command = words[0];
        if (command == "pack" || command == "pack-file" || command == "pack-corrupt"
            || command == "pack-folder" || command == "unset")
            return true;
        if (command != "set" || words.size() < 2)
            return false;
        // Settings absent from this list, such as "screens", "power" or "thermal", may change
        // while the application runs. A new setting that must be fixed before launch needs its key
        // here as well as its branch in runSet.
        for (std::string_view key :
            { "uptime", "display-name", "version", "bundle-id", "bundle-path", "resources", "image", "logs",
                "pid", "login-event", "copy", "copy-quits", "default", "view", "page" }) {
            if (words[1] == key)
                return true;
        }
        return false;
    }

} // namespace

// Cuts a line into words at blanks and ends at a `#` that stands where a word would begin. A
// quoted word may hold blanks and `#`, and may be empty: `pack a.txt ""` gives three words. With
// an unbalanced quote the result has an error and no words, so a caller cannot run half a line.
SplitLine splitWords(std::string_view line)
{
    SplitLine split;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at == line.size() || line[at] == '#')
            return split;
        std::string word;
        // An unquoted word runs to the next blank, and quotes, backslashes and `#` inside it are
        // ordinary characters: `a#b` is one word.
        if (line[at] != '"') {
            while (at < line.size() && !isBlank(line[at]))
                word.push_back(line[at++]);
            split.words.push_back(std::move(word));
            continue;
        }
        ++at;
        bool closed = false;
        while (at < line.size()) {
            const char c = line[at];
            // A backslash escapes just a quote or another backslash. `"a\"b"` gives a"b, while
            // `"a\nb"` keeps its backslash and its n as two characters. The bounds test comes
            // first, so a backslash at the very end of the line reads nothing past it.
            if (c == '\\' && at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) {
                word.push_back(line[at + 1]);
                at += 2;
                continue;
            }
            ++at;
            if (c == '"') {
                closed = true;
                break;
            }
            word.push_back(c);
        }
        if (!closed) {
            split.words.clear();
            split.error = "unbalanced quote";
            return split;
        }
        // The closing quote ends the word even without a blank after it, so `"a"b` gives the two
        // words a and b.
        split.words.push_back(std::move(word));
    }
}

ScenarioRunner::ScenarioRunner(SimPlatform& platform, ScenarioCore& core, std::filesystem::path folder)
    : m_platform(platform)
    , m_core(core)
    , m_folder(std::move(folder))
{
}

// Records a remark in the platform's trace. Events use it when there is nothing to act on, which
// is a result of the run to be seen in the trace and not a mistake in the script.
void ScenarioRunner::note(std::string text)
{
    m_platform.trace().record("note", std::move(text));
}

Result ScenarioRunner::runLine(std::string_view line)
{
    // getline leaves the carriage return of a CRLF line in place; it would otherwise become part
    // of the last word, and "launch\r" would be an unknown command.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    SplitLine split = splitWords(line);
    if (split.error)
        return malformed(*split.error);
    if (split.words.empty())
        return {};
    Result result = runWords(split.words);
    // A command may end the application, so the platform is asked after the line has run. A
    // malformed result is kept as it is, since its message must still reach the user.
    if (result.outcome == Outcome::ran && m_platform.ended())
        result.outcome = Outcome::ended;
    return result;
}

// Checks the launch order first, then matches the command word. What matches no branch here goes
// to runEvent, which also reports unknown commands.
Result ScenarioRunner::runWords(const Words& words)
{
    const std::string& command = words[0];
    if (isWorldOnly(words) && m_launched) {
        // The message names the setting too where there is one: `set uptime 5` after launch
        // complains of "set uptime", `pack a b` of "pack".
        const std::string name = words.size() > 1 && (command == "set" || command == "unset")
            ? command + " " + words[1]
            : command;
        return malformed(inQuotes(name) + " describes the world and comes before launch");
    }
    if (command == "set")
        return runSet(words);
    if (command == "answer") {
        // "first" and "second" name the buttons of any alert; "ok" and "show-me" those of the
        // welcome notice; "dismiss" closes the alert without a button.
        const bool first = words.size() >= 2 && (words[1] == "ok" || words[1] == "first");
        const bool second = words.size() >= 2 && (words[1] == "show-me" || words[1] == "second");
        const bool dismiss = words.size() >= 2 && words[1] == "dismiss";
        if (words.size() < 2 || words.size() > 3 || (!first && !second && !dismiss)
            || (words.size() == 3 && words[2] != "tick"))
            return usage("answer ok|show-me|first|second|dismiss [tick]");
        // Answers are queued in script order. The form was checked above, so a third word can only
        // be "tick" and the count alone tells it: `answer show-me tick` queues second = true, tick
        // = true, dismiss = false.
        m_platform.world().alertAnswers.push_back(QueuedAnswer { second, words.size() == 3, dismiss });
        return {};
    }
    if (command == "serve" || command == "serve-file" || command == "serve-status"
        || command == "serve-redirect-loop" || command == "serve-truncated")
        return runServe(words);
    if (command == "unset") {
        if (words.size() != 3 || words[1] != "default")
            return usage("unset default KEY");
        // Erasing a key that is not there does nothing, so `unset` needs no earlier `set default`.
        m_platform.world().defaults.erase(words[2]);
        return {};
    }
    if (command == "pack" || command == "pack-file") {
        if (words.size() != 3)
            return usage(command == "pack" ? "pack PATH TEXT" : "pack-file PATH FILE");
        bool written = false;
        if (command == "pack") {
            written = writePack(m_platform.simBundle().contentRoot(), words[1], bytesOf(words[2]));
        } else {
            // A relative file name is taken from the runner's folder; an absolute one replaces
            // that folder, as path joining does. The size limit handed over is the one the pack
            // store has for its content.
            std::optional<std::vector<std::uint8_t>> content
                = vesko::readWholeFile(m_folder / words[2], content::kMaxPackContentBytes);
            if (!content)
                return malformed("cannot read " + inQuotes(words[2]));
            written = writePack(m_platform.simBundle().contentRoot(), words[1], *content);
        }
        if (!written)
            return malformed("cannot write the pack for " + inQuotes(words[1]));
        return {};
    }
    if (command == "pack-corrupt" || command == "pack-folder") {
        if (words.size() != 2)
            return usage(command + " PATH");
        bool made = command == "pack-corrupt"
            ? writeCorruptPack(m_platform.simBundle().contentRoot(), words[1])
            : makePackFolder(m_platform.simBundle().contentRoot(), words[1]);
        if (!made)
            return malformed("cannot make the pack for " + inQuotes(words[1]));
        return {};
    }
    if (command == "scene" || command == "unscene") {
        // Before launch or while the application runs, as a user's nimbrel-pack would.
        if (words.size() != (command == "scene" ? 3 : 2))
            return usage(command == "scene" ? "scene NAME FILE|JSON" : "unscene NAME");
        std::optional<std::filesystem::path> scenes = m_platform.installedScenesFolder();
        // The name is checked before it is joined to the folder, because `unscene` removes the
        // whole tree at that path and installScene clears it first. Having no scenes folder gets
        // the same message.
        if (!scenes || !isPathComponent(words[1]))
            return malformed("no scene can be named " + inQuotes(words[1]));
        if (command == "unscene") {
            std::error_code error;
            std::filesystem::remove_all(*scenes / words[1], error);
            return {};
        }
        // The description as text where it is one, else the file that holds it.
        std::optional<std::vector<std::uint8_t>> description = words[2].starts_with("{")
            ? std::optional(std::vector<std::uint8_t>(words[2].begin(), words[2].end()))
            : vesko::readWholeFile(m_folder / words[2], content::kMaxPackContentBytes);
        if (!description)
            return malformed("cannot read " + inQuotes(words[2]));
        if (!installScene(*scenes, words[1], *description))
            return malformed("cannot install the scene " + inQuotes(words[1]));
        return {};
    }
    if (command == "launch") {
        if (words.size() != 1)
            return usage("launch");
        if (m_launched)
            return malformed("launch comes once");
        // The flag changes before the application starts and is not set back, so a second `launch`
        // is refused. The core is started with the platform before the platform launches; both
        // calls finish before the next line is read.
        m_launched = true;
        m_core.start(m_platform);
        m_platform.launch();
        return {};
    }
    return runEvent(words);
}

// Stores one setting in the world. The lambdas below cover the common forms and return a finished
// Result, and the branches then match the key one by one. Storing a setting such as "power" or
// "thermal" posts nothing by itself here: a script that wants the notification adds a `post` line.
Result ScenarioRunner::runSet(const Words& words)
{
    if (words.size() < 2)
        return usage("set NAME VALUE");
    const std::string& key = words[1];
    World& world = m_platform.world();
    // The result is inverted from what one might expect: an empty optional means the count is
    // right, and a value is the error to return. Three words are `set`, the key and its value.
    auto oneValue = [&words](std::string_view form) -> std::optional<Result> {
        if (words.size() != 3)
            return usage(form);
        return std::nullopt;
    };
    // The field is written after both checks have passed, so a wrong line leaves it as it was.
    auto flag = [&](std::string_view form, bool& field) -> Result {
        if (auto wrong = oneValue(form))
            return *wrong;
        std::optional<bool> value = onOff(words[2]);
        if (!value)
            return usage(form);
        field = *value;
        return {};
    };
    // A text as the only value.
    auto text = [&](std::string_view form, auto& field) -> Result {
        if (auto wrong = oneValue(form))
            return *wrong;
        field = words[2];
        return {};
    };
    // A number as the only value: seconds (never negative) for a floating field, else a whole
    // number of the field's type.
    auto numeric = [&](std::string_view form, auto& field) -> Result {
        if (auto wrong = oneValue(form))
            return *wrong;
        using Field = std::remove_reference_t<decltype(field)>;
        std::optional<Field> value;
        // The type of the field picks the parser at compile time: a double such as the uptime
        // takes "1.5", an integer such as the pid refuses it. An integer field takes a negative
        // number if its type is signed.
        if constexpr (std::is_floating_point_v<Field>)
            value = seconds(words[2]);
        else
            value = whole<Field>(words[2]);
        if (!value)
            return malformed("bad number " + inQuotes(words[2]));
        field = *value;
        return {};
    };
    // One of `names`, the words of a field's values.
    auto pick = [&](std::string_view form, const auto& names, auto& field) -> Result {
        if (auto wrong = oneValue(form))
            return *wrong;
        for (const auto& [name, value] : names) {
            if (words[2] == name) {
                field = value;
                return {};
            }
        }
        return usage(form);
    };

    // The settings that are one flag of the world each.
    static constexpr std::pair<std::string_view, bool World::*> kFlags[]
        = { { "resources", &World::resources }, { "image", &World::image },
              { "login-event", &World::launchedAsLoginItem }, { "lowpower", &World::lowPowerMode },
              { "visible", &World::windowVisible }, { "desktop-icons", &World::desktopIcons },
              { "tray", &World::tray }, { "bundle-writable", &World::bundleWritable },
              { "disk-full", &World::diskFull } };
    // A new on/off setting needs just a row in the table. The keys that are also in isWorldOnly
    // have been refused by now if the application was launched.
    for (const auto& [name, member] : kFlags) {
        if (key == name)
            return flag("set " + key + " on|off", world.*member);
    }
    if (key == "uptime")
        return numeric("set uptime S", world.uptime);
    if (key == "display-name" || key == "version" || key == "bundle-id") {
        if (auto wrong = oneValue("set " + key + " TEXT|none"))
            return *wrong;
        // A reference to the chosen field, so the one assignment below serves all three keys and
        // "none" empties it.
        std::optional<std::string>& field = key == "display-name"
            ? world.displayName
            : (key == "version" ? world.version : world.bundleIdentifier);
        field = textOrNone(words[2]);
        return {};
    }
    if (key == "bundle-path")
        return text("set bundle-path PATH", world.bundlePath);
    if (key == "page") {
        if (auto wrong = oneValue("set page URL"))
            return *wrong;
        world.requestedPage = words[2];
        return {};
    }
    if (key == "logs") {
        // The flag goes into a local because this setting is a folder to make or remove, not a
        // field of the world. The platform is asked to change it only when the word was a good
        // one, and its failure makes the line malformed.
        bool present = true;
        Result result = flag("set logs on|off", present);
        if (result.outcome == Outcome::ran && !m_platform.setLogsFolderPresent(present))
            return malformed("cannot change the Logs folder");
        return result;
    }
    if (key == "pid")
        return numeric("set pid N", world.pid);
    if (key == "copy") {
        if (words.size() != 4)
            return usage("set copy PID PATH|?");
        std::optional<std::int32_t> pid = whole<std::int32_t>(words[2]);
        if (!pid)
            return malformed("bad number " + inQuotes(words[2]));
        // A path of "?" registers the copy without a path. Any other word is taken as the path as
        // it stands.
        m_platform.addRunningCopy(
            *pid, words[3] == "?" ? std::nullopt : std::optional<std::string>(words[3]));
        return {};
    }
    if (key == "copy-quits") {
        if (auto wrong = oneValue("set copy-quits PID"))
            return *wrong;
        std::optional<std::int32_t> pid = whole<std::int32_t>(words[2]);
        if (!pid)
            return malformed("bad number " + inQuotes(words[2]));
        // Works on a copy that an earlier `set copy` added; for `set copy-quits 41` a line such as
        // `set copy 41 ?` must come before.
        if (!m_platform.setCopyQuitsOnHandOver(*pid))
            return malformed("no copy with pid " + words[2] + " was set");
        return {};
    }
    if (key == "default") {
        if (words.size() != 4)
            return usage("set default KEY VALUE");
        world.defaults[words[2]] = boolOrText(words[3]);
        return {};
    }
    if (key == "view") {
        if (words.size() != 3 && words.size() != 4)
            return usage("set view NAME [TITLE]");
        // Name and title go through boolOrText, so a script can give a view a boolean where text
        // would be usual: `set view true` stores a boolean name.
        InfoRecord record { { "name", boolOrText(words[2]) } };
        if (words.size() == 4)
            record["title"] = boolOrText(words[3]);
        // The list is optional, and no list differs from an empty one. The first `set view`
        // creates it and later ones add to it in script order.
        if (!world.sceneViews)
            world.sceneViews.emplace();
        world.sceneViews->push_back(std::move(record));
        return {};
    }
    if (key == "screens") {
        if (words.size() < 3)
            return usage("set screens none|X,Y,W,H ...");
        // The screens are gathered aside and stored when the last one has parsed, so a bad word
        // leaves the old set in place. The new list replaces the old one as a whole. "none" counts
        // only as the single value; among others it is a bad screen.
        std::vector<Rect> screens;
        if (words.size() == 3 && words[2] == "none") {
            world.screens = screens;
            return {};
        }
        for (std::size_t i = 2; i < words.size(); ++i) {
            std::optional<Rect> frame = rect(words[i]);
            if (!frame)
                return malformed("bad screen " + inQuotes(words[i]) + " (X,Y,W,H)");
            screens.push_back(*frame);
        }
        world.screens = std::move(screens);
        return {};
    }
    if (key == "power") {
        static constexpr std::pair<std::string_view, PowerSource> kPowers[]
            = { { "ac", PowerSource::ac }, { "battery", PowerSource::battery }, { "ups", PowerSource::ups },
                  { "none", PowerSource::none }, { "untyped", PowerSource::untyped } };
        return pick("set power ac|battery|ups|none|untyped", kPowers, world.power);
    }
    if (key == "thermal") {
        static constexpr std::pair<std::string_view, ThermalState> kStates[]
            = { { "nominal", ThermalState::nominal }, { "fair", ThermalState::fair },
                  { "serious", ThermalState::serious }, { "critical", ThermalState::critical } };
        return pick("set thermal nominal|fair|serious|critical", kStates, world.thermal);
    }
    if (key == "login-status" || key == "login-after") {
        if (auto wrong = oneValue("set " + key + " 0|1|2|3"))
            return *wrong;
        std::optional<LoginItemStatus> status = loginStatus(words[2]);
        if (!status)
            return malformed("bad number " + inQuotes(words[2]) + " (0 to 3)");
        // Two fields take the same numbers: one is the login status itself, the other the status
        // held for afterwards.
        if (key == "login-status")
            world.loginStatus = *status;
        else
            world.loginStatusAfter = *status;
        return {};
    }
    if (key == "login-fails")
        return text("set login-fails TEXT", world.loginFailure);
    if (key == "info") {
        if (words.size() != 4)
            return usage("set info KEY VALUE");
        // Unlike `set default`, the value is passed on as text, so "true" is not turned into a
        // boolean here.
        world.info[words[2]] = words[3];
        return {};
    }
    if (key == "new-copy") {
        if (auto wrong = oneValue("set new-copy starts|fails"))
            return *wrong;
        if (words[2] != "starts" && words[2] != "fails")
            return usage("set new-copy starts|fails");
        world.newCopyStarts = words[2] == "starts";
        return {};
    }
    if (key == "new-copy-pid")
        return numeric("set new-copy-pid N", world.newCopyPid);
    if (key == "fetch-seconds")
        return numeric("set fetch-seconds S", world.fetchSeconds);
    if (key == "updates") {
        // With a wrong count both stay empty, so one test covers the count and both words. Neither
        // field is written unless both words are good.
        std::optional<bool> check = words.size() == 4 ? onOff(words[2]) : std::nullopt;
        std::optional<bool> download = words.size() == 4 ? onOff(words[3]) : std::nullopt;
        if (!check || !download)
            return usage("set updates on|off on|off");
        world.automaticallyChecksForUpdates = *check;
        world.automaticallyDownloadsUpdates = *download;
        return {};
    }
    return malformed("unknown command " + inQuotes("set " + key));
}

// Builds the answer for one URL and stores it as the last step, so a malformed line changes
// nothing. The final branch takes whatever is not named above it, which is the redirect loop among
// the commands runWords sends here.
Result ScenarioRunner::runServe(const Words& words)
{
    const std::string& command = words[0];
    ServedAnswer answer;
    if (command == "serve" || command == "serve-truncated") {
        if (words.size() != 3)
            return usage(command + " URL TEXT");
        answer.body = words[2];
        answer.truncated = command == "serve-truncated";
    } else if (command == "serve-file") {
        if (words.size() != 3)
            return usage("serve-file URL FILE");
        std::optional<std::vector<std::uint8_t>> content
            = vesko::readWholeFile(m_folder / words[2], content::kMaxPackContentBytes);
        if (!content)
            return malformed("cannot read " + inQuotes(words[2]));
        answer.body.assign(content->begin(), content->end());
    } else if (command == "serve-status") {
        std::optional<int> status = words.size() == 3 ? whole<int>(words[2]) : std::nullopt;
        if (!status)
            return usage("serve-status URL CODE");
        answer.status = *status;
    } else {
        if (words.size() != 2)
            return usage("serve-redirect-loop URL");
        answer.redirectLoop = true;
    }
    // Each form has checked its count by now, so words[1] exists. A second answer for the same URL
    // replaces the first, and since this is no world-only command it may come while the
    // application runs.
    m_platform.world().served[words[1]] = std::move(answer);
    return {};
}

Result ScenarioRunner::runEvent(const Words& words)
{
    const std::string& command = words[0];
    // The list lets a misspelt command be reported as unknown even before launch, where it would
    // otherwise be told to come later. A new event needs an entry here and a branch below; an
    // entry without a branch would end up in the `show` code at the end.
    static constexpr std::string_view kEvents[] = { "advance", "reopen", "post", "occlusion", "page", "menu",
        "notify", "request", "show", "new-copy" };
    if (std::find(std::begin(kEvents), std::end(kEvents), command) == std::end(kEvents))
        return malformed("unknown command " + inQuotes(command));
    if (!m_launched)
        return malformed(inQuotes(command) + " is an event and comes after launch");

    if (command == "advance") {
        if (words.size() != 2)
            return usage("advance S");
        std::optional<double> value = seconds(words[1]);
        if (!value)
            return malformed("bad number " + inQuotes(words[1]));
        m_platform.advance(*value);
        return {};
    }
    if (command == "reopen" || command == "occlusion") {
        if (words.size() != 1)
            return usage(command);
        if (command == "reopen")
            m_platform.reopen();
        else
            m_platform.changeOcclusionState();
        return {};
    }
    if (command == "post") {
        // A wrong count and an unknown name both leave this empty and get the same usage text.
        std::optional<Notification> kind = words.size() == 2 ? notification(words[1]) : std::nullopt;
        if (!kind)
            return usage("post will-sleep|screens-sleep|did-wake|screens-wake|session-resign|session-active|"
                         "screen-parameters|power-state|thermal-state");
        m_platform.post(*kind);
        return {};
    }
    if (command == "page") {
        // An empty kind matches no branch, so a bare `page` falls through to the usage text, as
        // does a known kind with the wrong count of words.
        const std::string kind = words.size() >= 2 ? words[1] : "";
        if ((kind == "finished" || kind == "crashed") && words.size() == 2) {
            if (kind == "finished")
                m_platform.finishNavigation();
            else
                m_platform.terminateWebContent();
            return {};
        }
        if ((kind == "failed" || kind == "failed-provisional") && words.size() == 3) {
            if (kind == "failed")
                m_platform.failNavigation(words[2]);
            else
                m_platform.failProvisionalNavigation(words[2]);
            return {};
        }
        if (kind == "report" && words.size() == 4) {
            const std::pair<const char*, platform::PageReport> kinds[] = {
                { "console", platform::PageReport::consoleError },
                { "exception", platform::PageReport::uncaughtException },
                { "not-found", platform::PageReport::notFound },
                { "download", platform::PageReport::downloadRefused },
                { "refused", platform::PageReport::windowRefused },
            };
            // An unknown kind of report leaves the loop without a return and reaches the usage
            // text below.
            for (const auto& [name, report] : kinds) {
                if (words[2] == name) {
                    m_platform.reportFromPage(report, words[3]);
                    return {};
                }
            }
        }
        return usage("page finished|crashed, page failed|failed-provisional TEXT, or page report "
                     "console|exception|not-found|download|refused TEXT");
    }
    if (command == "menu") {
        if (words.size() == 2 && words[1] == "open") {
            if (!m_platform.openMenu())
                note("there is no menu to open");
            return {};
        }
        if (words.size() == 3 && words[1] == "choose") {
            // The outcomes other than `sent` become notes, so a script can show that an entry is
            // absent or disabled without failing the run.
            switch (m_platform.chooseMenuEntry(words[2])) {
            case MenuChoice::sent:
                break;
            case MenuChoice::noMenu:
                note("there is no menu to choose from");
                break;
            case MenuChoice::noEntry:
                note("the menu has no entry " + inQuotes(words[2]));
                break;
            case MenuChoice::disabled:
                note("the menu entry " + inQuotes(words[2]) + " cannot be chosen");
                break;
            case MenuChoice::nothingToSend:
                note("the menu entry " + inQuotes(words[2]) + " has no action or no target");
                break;
            }
            return {};
        }
        return usage("menu open, or menu choose TITLE");
    }
    if (command == "notify") {
        UserInfo userInfo;
        if (words.size() == 2 && words[1].starts_with("pid=")) {
            const std::string value = words[1].substr(4);
            std::map<std::string, Value> entries;
            // A whole number is sent as an integer and anything else as text, so a script can also
            // deliver a pid of the wrong type: `pid=41` carries the number 41, `pid=x` the string
            // "x", and `pid=` an empty string. Without the argument the user info stays as
            // default-constructed.
            if (std::optional<std::int64_t> pid = whole<std::int64_t>(value))
                entries["pid"] = *pid;
            else
                entries["pid"] = value;
            userInfo = std::move(entries);
        } else if (words.size() != 1) {
            return usage("notify [pid=VALUE]");
        }
        // The name comes from the core and the sender is the world's own bundle identifier, or an
        // empty string where `set bundle-id none` removed it.
        m_platform.receiveDistributed(
            m_core.handOverName(), m_platform.world().bundleIdentifier.value_or(""), userInfo);
        return {};
    }
    if (command == "new-copy") {
        std::optional<int> status
            = words.size() == 3 && words[1] == "exit" ? whole<int>(words[2]) : std::nullopt;
        if (!status)
            return usage("new-copy exit STATUS");
        if (!m_platform.simUpdateInstaller().endNewCopy(*status))
            note("no new copy is running");
        // Runs the pending tasks within this line, so what the ended copy has queued is done
        // before the next line is read.
        m_platform.runPendingTasks();
        return {};
    }
    if (command == "request") {
        if (words.size() != 2)
            return usage("request URL|none");
        // "none" sends a request that has no URL, which differs from one with an empty URL,
        // written as "".
        std::optional<std::string> url = textOrNone(words[1]);
        if (!m_platform.sendSchemeRequest(url))
            note("there is no web view with a scheme handler to send the request");
        return {};
    }
    // show
    if (words.size() == 2 && words[1] == "missing") {
        std::vector<std::string> missing = m_core.missing();
        // The count comes first, then the entries parted by bars: two entries a and b give "2 a |
        // b", and none gives "0".
        std::string text = std::to_string(missing.size());
        for (std::size_t i = 0; i < missing.size(); ++i)
            text += (i == 0 ? " " : " | ") + missing[i];
        m_platform.trace().record("missing", text);
        return {};
    }
    if (words.size() == 2 && words[1] == "available") {
        m_platform.trace().record("available", m_core.available() ? "true" : "false");
        return {};
    }
    return usage("show missing|available");
}

// Answers the exit status: 0 when the input is used up or the application has ended, 2 at the
// first malformed line. Lines before the bad one have already taken effect, and lines after the
// end are neither run nor checked.
int runScenario(std::istream& in, ScenarioRunner& runner, std::ostream& errors)
{
    std::string line;
    // Lines count from 1, blank and comment lines included, so the number matches what an editor
    // shows: a wrong `launch now` on the third line prints "3: usage: launch".
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        ScenarioRunner::Result result = runner.runLine(line);
        if (result.outcome == Outcome::malformed) {
            errors << number << ": " << result.message << '\n';
            return 2;
        }
        if (result.outcome == Outcome::ended)
            return 0;
    }
    return 0;
}

} // namespace vesko::scenario
