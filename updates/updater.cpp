/*
 * Takes one running copy through a self-update: a feed check ends in an offer, an install
 * downloads into the staging folder, a background step checks and unpacks the archive, and a
 * folder exchange puts the new bundle in place, or a second one takes it out again. m_phase ties
 * the steps together: checks begin only while it is idle, and callbacks move it on. The callbacks
 * are bound to a weak pointer through whileAlive(), so a shared_ptr must own the object before
 * anything is scheduled. The staging folder carries state between processes: a bundle kept there
 * makes the next start mark itself or restore the previous version.
 */
#include "updates/updater.h"

#include "log/log.h"
#include "platform/bundle_info.h"
#include "platform/value_read.h"
#include "updates/version.h"
#include "util/weak_self.h"

#include <variant>

namespace vesko::updates {

namespace {
    // Why a fetch failed; `tooLarge` says what a body larger than the limit is larger than.
    std::string fetchFailure(const platform::FetchResult& result, const std::string& tooLarge)
    {
        using Outcome = platform::FetchResult::Outcome;
        // Each text finishes a sentence that the caller began. With "the feed announced" as
        // tooLarge, archiveFetched() gets "its archive could not be downloaded: it is larger than
        // the feed announced".
        switch (result.outcome) {
        case Outcome::ok:
            return "no failure";
        case Outcome::httpError:
            return "the server answered " + std::to_string(result.httpStatus);
        case Outcome::tooManyRedirects:
            return "the server redirects without end";
        case Outcome::tooLarge:
            return "it is larger than " + tooLarge;
        case Outcome::truncated:
            return "the transfer was cut short";
        case Outcome::network:
            return result.detail.empty() ? std::string("the server could not be reached") : result.detail;
        case Outcome::writeFailed:
            return "it could not be saved"
                + (result.detail.empty() ? std::string() : " (" + result.detail + ")");
        }
        // Every listed case returns, so only a value outside those enumerators gets here.
        return "it failed";
    }
} // namespace

// The result depends on the path alone, so the old and the new copy, started from the same bundle
// path, find the same folder. "/opt/Vesko.app/" has no file name, so the loop shortens it to
// "/opt/Vesko.app", and the result is "/opt/.Vesko.app.update".
std::filesystem::path stagingFolderFor(const std::filesystem::path& bundle)
{
    std::filesystem::path folder = bundle;
    // The root is its own parent, so without the last condition a path of "/" would loop forever.
    while (!folder.empty() && !folder.has_filename() && folder != folder.root_path())
        folder = folder.parent_path(); // a trailing separator
    return folder.parent_path() / ("." + folder.filename().string() + ".update");
}

std::shared_ptr<Updater> Updater::start(platform::Platform& platform, platform::UpdateController& controller)
{
    // The constructor is private, which rules out make_shared. The shared_ptr has to exist before
    // the calls below, because weak_from_this() is empty until one owns the object.
    std::shared_ptr<Updater> updater(new Updater(platform, controller));
    controller.setDelegate(updater.get());
    updater->scheduleChecks();
    updater->resumeAfterUpdate();
    return updater;
}

void Updater::resumeAfterUpdate()
{
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // A kept bundle exists only between an exchange and the end of the new version's first page
    // load, or when an install stopped just before its exchange. Any other start ends here.
    if (!installer.exists(m_staging / kKeptBundle))
        return;
    // The lock is a temporary that is released when this condition ends. It only tests whether
    // another copy is at work in the folder; restorePreviousVersion() takes the lock again for its
    // own work.
    if (!holdStaging())
        return;
    const std::filesystem::path marker = m_staging / kStartedMarker;
    switch (installer.startedMark(marker)) {
    case platform::StartedMark::none:
        // The first start of this version after its install: it has until its first page load.
        markStarted();
        return;
    case platform::StartedMark::running:
        // That start is still loading its page; as the newest copy this one takes its place, and
        // its first start with it.
        log("update: an earlier start of " + m_version
            + " is still under way; this copy takes over its first start");
        markStarted();
        return;
    case platform::StartedMark::ended:
        break;
    }
    // An earlier start of this version ended before its first page load: the version kept
    // beside it goes back in place, once the launch that is under way has returned.
    m_platform.runLoop().dispatchAsync(whileAlive(weak_from_this(), &Updater::restorePreviousVersion));
}

std::unique_ptr<platform::FolderLock> Updater::holdStaging()
{
    std::unique_ptr<platform::FolderLock> held = m_platform.updateInstaller().lockFolder(m_staging);
    if (!held)
        log("update: left " + m_staging.string() + " alone: another copy of " + m_name + " is using it");
    return held;
}

// A mark that cannot be written is logged and the start goes on: the new version stays usable, but
// a later start will not learn from the mark that this one ended early.
void Updater::markStarted()
{
    const std::filesystem::path marker = m_staging / kStartedMarker;
    if (std::optional<std::string> why = m_platform.updateInstaller().markStarted(marker))
        log("update: the first start of " + m_version + " could not be marked in " + marker.string() + " ("
            + *why + ")");
}

void Updater::restorePreviousVersion()
{
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // Held to the end of the method. Time has passed since resumeAfterUpdate() tested the lock, so
    // another copy may have taken the folder by now.
    std::unique_ptr<platform::FolderLock> held = holdStaging();
    if (!held)
        return;
    const std::filesystem::path kept = m_staging / kKeptBundle;
    // Read before the exchange, since afterwards this path holds the version that failed. A bundle
    // that names no version is still restored; only the wording of the messages changes.
    const std::optional<std::string> keptVersion = installer.inspectBundle(kept, {}).shortVersion;
    const std::string previous = keptVersion.value_or("the previous version");
    // On failure both folders are left alone and this copy keeps running, because the kept folder
    // holds the only copy of the previous version.
    if (std::optional<std::string> why = installer.exchangeFolders(m_bundle, kept)) {
        log("update: " + m_version + " did not finish its first start, and " + previous
            + " could not be put back (" + *why + "); it is kept in " + kept.string());
        return;
    }
    // After the exchange the folder holds the failed version and its mark. Removing them lets the
    // restored copy start normally: its resumeAfterUpdate() finds no kept bundle.
    installer.removeTree(m_staging);
    log("update: " + m_version + " did not finish its first start; " + previous + " was put back");
    alert("The update did not start",
        current() + " stopped before its first start was done, so "
            + (keptVersion ? m_name + " " + *keptVersion : "the previous version of " + m_name)
            + " was put back in its place.");
    // m_bundle now holds the previous version. The end handler does nothing, as this copy quits
    // right below and has no use for the exit status.
    std::string why;
    m_newCopy = installer.startBundle(
        m_bundle, [](int) {}, why);
    if (!m_newCopy)
        log("update: " + previous + " could not be started (" + why + ")");
    // Runs even when the restored copy could not be started: the bundle this process was started
    // from is no longer in place.
    m_platform.application().terminate();
}

// Members are initialised in the order they are declared in the class, and m_staging comes after
// m_bundle, so it can be derived from it here. A bundle without a short version gives an empty
// m_version.
Updater::Updater(platform::Platform& platform, platform::UpdateController& controller)
    : m_platform(platform)
    , m_controller(controller)
    , m_name(platform::displayName(platform.bundle()))
    , m_version(platform::shortVersion(platform.bundle()).value_or(""))
    , m_bundle(platform.bundle().bundlePath())
    , m_bundleIdentifier(platform.bundle().bundleIdentifier())
    , m_feedUrl(platform::infoText(platform.bundle(), kFeedUrlKey))
    , m_publicKey(platform::infoText(platform.bundle(), kPublicKeyKey))
    , m_staging(stagingFolderFor(m_bundle))
{
}

Updater::~Updater()
{
    // The controller holds a plain pointer to this object, so it is cleared before anything is
    // torn down.
    m_controller.setDelegate(nullptr);
    // Timers that were never made are null: the first two when there is no feed URL, the last when
    // no new copy was ever waited for.
    for (const std::shared_ptr<platform::Timer>& timer : { m_firstCheck, m_dailyCheck, m_startBound }) {
        if (timer)
            timer->invalidate();
    }
    // Only this phase cleans up. In waitingForNewCopy the folder holds the previous bundle, which
    // the new copy may still need, and being closed by the new copy is the normal end of an
    // update.
    if (m_phase == Phase::installing) {
        // Quitting in the middle of a download or a check of it: stop it and leave nothing behind.
        m_transfer.reset();
        // Download and background work are dropped before the folder they write to is removed.
        // m_stagingLock is released after this body, with the other members, so the folder is
        // still held during the removal.
        m_preparing.reset();
        m_platform.updateInstaller().removeTree(m_staging);
        log("update to " + m_item.version + " cancelled at quit; " + m_version + " is unchanged");
    }
}

void Updater::scheduleChecks()
{
    if (!m_feedUrl)
        return;
    // The one-shot timer covers runs shorter than a day; the repeating one first fires after
    // 86,400 seconds.
    auto tick = whileAlive(weak_from_this(), &Updater::automaticCheck);
    platform::RunLoop& loop = m_platform.runLoop();
    m_firstCheck = loop.scheduleTimer(kFirstCheckSeconds, false, tick);
    m_dailyCheck = loop.scheduleTimer(kCheckIntervalSeconds, true, tick);
}

std::string Updater::current() const
{
    return m_name + " " + m_version;
}

void Updater::log(const std::string& message)
{
    vesko::log(m_platform, message);
}

// Runs a modal loop and returns when the alert is closed. Timers and menu choices can call into
// this object meanwhile, so m_phase must be right before this is called.
void Updater::alert(const std::string& message, const std::string& informative)
{
    m_platform.application().runModal({ message, informative, {}, false, {} });
}

void Updater::updateCheckRequested()
{
    if (!m_feedUrl) {
        alert("Updates are not set up",
            current()
                + " has no update feed configured, so it cannot look for newer versions. To update it, "
                  "replace "
                  "its bundle with a newer one.");
        return;
    }
    if (m_phase != Phase::idle) {
        // Waiting for the new copy counts as installing here, and m_item still names the release.
        alert("An update is under way",
            m_phase == Phase::checking ? m_name + " is checking for updates already."
                                       : m_name + " is installing version " + m_item.version + ".");
        return;
    }
    check(true);
}

void Updater::automaticCheck()
{
    // The flag is read at every tick, so a change of the setting takes effect without new timers.
    // A tick that falls into a running check or install is skipped, not postponed.
    if (m_phase != Phase::idle || !m_controller.automaticallyChecksForUpdates())
        return;
    check(false);
}

void Updater::check(bool byUser)
{
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // Tested before the feed is fetched, so a copy that could not replace itself never offers a
    // version. Automatic checks only log this, once per tick.
    if (!installer.canReplaceBundle(m_bundle)) {
        log("updates come from the system's package manager: " + m_bundle
            + " cannot be changed by this user");
        if (byUser)
            alert("Updates come from your package manager",
                m_name + " is installed in " + m_bundle
                    + ", which only the system can change, so it does not update itself. Its updates come "
                      "from "
                      "the system's package manager.");
        return;
    }
    // From here until feedFetched() ends, further requests are turned away. The empty target path
    // goes with a feed that is read from result.body, while install() names a file.
    m_phase = Phase::checking;
    m_transfer = installer.fetch(*m_feedUrl, {}, kMaxFeedBytes,
        whileAlive(weak_from_this(), [byUser](Updater& self, platform::FetchResult result) {
            self.feedFetched(byUser, std::move(result));
        }));
}

void Updater::feedFetched(bool byUser, platform::FetchResult result)
{
    m_transfer.reset();
    // The check goes on while its alerts are shown: their modal loops may run a timer or a menu
    // choice, which must not start a second check meanwhile.
    struct EndOfCheck {
        // A reference, so the destructor sees the phase as it is on leaving: installing if offer()
        // began an install, idle if that install already failed. Only a phase still at checking is
        // reset, so a running install is not cut off from its state.
        Phase& phase;
        ~EndOfCheck()
        {
            if (phase == Phase::checking)
                phase = Phase::idle;
        }
    } endOfCheck { m_phase };
    auto unusable = [&](const std::string& why) {
        log("update check failed: the feed " + *m_feedUrl + " " + why);
        if (byUser)
            alert("Could not check for updates", "The update feed " + *m_feedUrl + " " + why + ".");
    };
    if (result.outcome != platform::FetchResult::Outcome::ok)
        return unusable("could not be read: " + fetchFailure(result, "a feed can be (1 MiB)"));
    std::variant<Appcast, std::string> parsed = parseAppcast(result.body);
    if (const std::string* why = std::get_if<std::string>(&parsed))
        return unusable("could not be used: " + *why);
    std::optional<AppcastItem> newest = newestItem(std::get<Appcast>(parsed));
    if (!newest)
        return unusable("names no version of " + m_name);
    // Equal versions count as up to date, and so does a feed that lists only older ones.
    if (compareVersions(newest->version, m_version) <= 0) {
        if (byUser)
            alert("You're up to date", current() + " is the newest version available.");
        return;
    }
    offer(byUser, *newest);
}

void Updater::offer(bool byUser, const AppcastItem& item)
{
    const std::string newer = m_name + " " + item.version + " is out; you have " + m_version + ".";
    // Without a key no signature could be checked, so nothing is downloaded. The alert appears for
    // automatic checks too, since the user has to replace the bundle by hand.
    if (!m_publicKey) {
        log("update check: " + item.version
            + " is available; this bundle has no update key, so it is not installed");
        alert("A new version of " + m_name + " is available",
            newer
                + " This copy carries no update key, so it cannot install updates by itself: replace its "
                  "bundle "
                  "with the new version.");
        return;
    }
    // A user's own check is always asked about, even with automatic downloads on.
    if (!byUser && m_controller.automaticallyDownloadsUpdates()) {
        log("update: installing " + item.version + " from " + item.url);
        install(false, item);
        return;
    }
    platform::AlertAnswer answer
        = m_platform.application().runModal({ "A new version of " + m_name + " is available",
            newer + " Install it now? " + m_name + " restarts in the new version, and goes back to "
                + m_version + " if that does not start.",
            { "Install and Relaunch", "Later" }, false, {} });
    // Closed without a button, the alert is "Later".
    if (answer.dismissed || answer.button != 0)
        return;
    log("update: installing " + item.version + " from " + item.url);
    install(true, item);
}

// Every early return goes through fail(), which reads m_item and m_byUser and resets m_phase, so
// these three are set first. The feed's entries are checked before the disk is touched.
void Updater::install(bool byUser, const AppcastItem& item)
{
    m_byUser = byUser;
    m_item = item;
    m_phase = Phase::installing;
    if (item.url.empty())
        return fail("the feed gives no archive for it");
    if (!item.length)
        return fail("the feed gives no length for its archive");
    // The limit is inclusive: 268,435,456 bytes (256 MiB) pass, one byte more is refused.
    if (*item.length > kMaxArchiveBytes)
        return fail(
            "its archive of " + std::to_string(*item.length) + " bytes is larger than an update can be");
    if (item.edSignature.empty())
        return fail("the feed gives no signature for its archive");
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // What an earlier attempt left behind holds nothing this copy needs: this copy runs, so any
    // previous version kept there has done its work. What another copy is using stays.
    if (installer.exists(m_staging)) {
        std::unique_ptr<platform::FolderLock> held = installer.lockFolder(m_staging);
        if (!held)
            return fail("another copy of " + m_name + " is using " + m_staging.string());
        installer.removeTree(m_staging);
    }
    // The lock on the old folder ended with the block above, so the new folder is locked afresh.
    // If another copy gets in between, m_stagingLock stays null and fail() leaves the folder
    // alone.
    if (std::optional<std::string> why = installer.makeFolder(m_staging))
        return fail("no folder could be made beside the bundle (" + *why + ")");
    m_stagingLock = installer.lockFolder(m_staging);
    if (!m_stagingLock)
        return fail("another copy of " + m_name + " is using " + m_staging.string());
    // The announced length is also the download's limit, so a longer body ends as tooLarge; a
    // shorter one is caught by the byte count in archiveFetched().
    m_transfer = installer.fetch(item.url, m_staging / "archive", *item.length,
        whileAlive(weak_from_this(), &Updater::archiveFetched));
}

struct Updater::Prepared {
    std::optional<std::string> failure;
    std::filesystem::path bundle; // the new bundle, unpacked
    std::string version; // its version
};

// Runs on a background thread, so it is static and works only on its arguments. The order matters:
// nothing is unpacked before the signature matches, and the bundle's own facts are read only after
// unpacking.
Updater::Prepared Updater::prepare(platform::UpdateInstaller& installer, const std::filesystem::path& staging,
    const AppcastItem& item, const std::string& publicKey, const std::optional<std::string>& identifier,
    const std::string& version, std::stop_token stop)
{
    Prepared prepared;
    const std::filesystem::path archive = staging / "archive";
    std::unique_ptr<platform::VerifiedArchive> verified
        = installer.verifyArchive(archive, item.edSignature, publicKey);
    if (!verified) {
        prepared.failure = "its archive's signature does not match this bundle's update key";
        return prepared;
    }
    const std::filesystem::path unpacked = staging / "unpacked";
    if (std::optional<std::string> why = installer.makeFolder(unpacked)) {
        prepared.failure = "no folder could be made beside the bundle (" + *why + ")";
        return prepared;
    }
    // Removes what was unpacked and returns a copy of the result with the reason set. The rest of
    // the staging folder is removed by fail() on the main thread.
    auto refuse = [&](std::string why) {
        installer.removeTree(unpacked);
        prepared.failure = std::move(why);
        return prepared;
    };
    platform::UnpackResult unpack = installer.unpackArchive(*verified, unpacked, kMaxUnpackedBytes, stop);
    installer.removeTree(archive);
    if (!unpack.ok)
        return refuse("its archive could not be unpacked: " + unpack.detail);
    // An empty archive is refused as well as one with, say, a bundle and a read-me file side by
    // side: either way it is not clear which entry to install.
    if (unpack.topLevel.size() != 1)
        return refuse("its archive holds no single bundle");
    prepared.bundle = unpacked / unpack.topLevel.front();
    platform::BundleFacts facts = installer.inspectBundle(prepared.bundle, stop);
    // A running bundle without an identifier accepts no update, since a present value never equals
    // an empty optional.
    if (!facts.identifier || facts.identifier != identifier)
        return refuse("the new bundle's identifier is " + facts.identifier.value_or("missing") + ", not "
            + identifier.value_or("none"));
    // Compared with the running version, not the feed's: a feed that announces 1.5 but delivers
    // 1.4 to a copy at 1.4 is refused here.
    if (!facts.shortVersion || compareVersions(*facts.shortVersion, version) <= 0)
        return refuse("the new bundle's version " + facts.shortVersion.value_or("(none)")
            + " is not newer than " + version);
    if (!facts.hasExecutable)
        return refuse("the new bundle has no executable");
    if (facts.badPack)
        return refuse("the new bundle's pack " + *facts.badPack + " does not decode");
    prepared.version = *facts.shortVersion;
    return prepared;
}

void Updater::archiveFetched(platform::FetchResult result)
{
    m_transfer.reset();
    if (result.outcome != platform::FetchResult::Outcome::ok)
        return fail("its archive could not be downloaded: " + fetchFailure(result, "the feed announced"));
    // install() let only an item with a length through, so the optional can be dereferenced.
    if (result.bytes != *m_item.length)
        return fail("its archive is " + std::to_string(result.bytes) + " bytes, not the "
            + std::to_string(*m_item.length) + " the feed gives");
    // The signature check, the unpacking and the decoding of every pack may take seconds: they
    // run off the main thread, and the scene and the menu stay live meanwhile.
    auto prepared = std::make_shared<Prepared>();
    // The work gets copies of the members it needs, so it does not read this object from another
    // thread; the installer is a reference because the platform outlives the updater. Both lambdas
    // share ownership of the result, which the second one takes over.
    m_preparing = m_platform.runLoop().runInBackground(
        [prepared, &installer = m_platform.updateInstaller(), staging = m_staging, item = m_item,
            key = *m_publicKey, identifier = m_bundleIdentifier, version = m_version](std::stop_token stop) {
            *prepared = prepare(installer, staging, item, key, identifier, version, std::move(stop));
        },
        whileAlive(
            weak_from_this(), [prepared](Updater& self) { self.archivePrepared(std::move(*prepared)); }));
}

void Updater::archivePrepared(Prepared prepared)
{
    m_preparing.reset();
    if (prepared.failure)
        return fail(*prepared.failure);
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // Under a fixed name, so that a later start of either version finds the other.
    const std::filesystem::path kept = m_staging / kKeptBundle;
    if (std::optional<std::string> why = installer.moveFolder(prepared.bundle, kept))
        return fail("the new bundle could not be moved beside the old one (" + *why + ")");
    // The same path names the new bundle now and the previous one after the exchange, so putBack()
    // can undo the step by making the same call again.
    m_keptBundle = kept;
    installer.removeTree(m_staging / "unpacked");
    // If this fails the running bundle is untouched, and fail() can remove the whole folder, new
    // bundle included. After it succeeds, fail() must not be used, as the folder then holds the
    // previous version; putBack() takes its place.
    if (std::optional<std::string> why = installer.exchangeFolders(m_bundle, m_keptBundle))
        return fail("the bundle could not be replaced (" + *why + ")");
    // From here on the folder is the two versions' own: the new copy marks its first start in it.
    m_stagingLock.reset();
    log("update: " + prepared.version + " installed in " + m_bundle + "; starting it");
    // The feed and the bundle may write the version differently; later messages name what was
    // really installed.
    m_item.version = prepared.version;
    startNewCopy();
}

void Updater::startNewCopy()
{
    // Set before the start, because newCopyEnded() and putBack() do nothing in any other phase.
    m_phase = Phase::waitingForNewCopy;
    std::string why;
    m_newCopy = m_platform.updateInstaller().startBundle(
        m_bundle, whileAlive(weak_from_this(), &Updater::newCopyEnded), why);
    if (!m_newCopy)
        return putBack("it could not be started: " + why);
    // The new copy closes this one as soon as it has announced itself; reaching the bound means
    // that it never did.
    m_startBound = m_platform.runLoop().scheduleTimer(
        kStartBoundSeconds, false, whileAlive(weak_from_this(), [](Updater& self) {
            self.putBack("it did not come up within " + std::to_string(int(kStartBoundSeconds)) + " seconds");
        }));
}

void Updater::newCopyEnded(int status)
{
    if (m_phase != Phase::waitingForNewCopy)
        return;
    putBack("it ended at launch with status " + std::to_string(status));
}

// An early exit, the time bound and a failed start all lead here, and the phase lets only the
// first through. Leaving the phase before kill() also means that the end of the killed copy is not
// taken for a second failure.
void Updater::putBack(const std::string& reason)
{
    if (m_phase != Phase::waitingForNewCopy)
        return;
    m_phase = Phase::idle;
    if (m_startBound)
        m_startBound->invalidate();
    if (m_newCopy) {
        m_newCopy->kill();
        m_newCopy.reset();
    }
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    // Done after the new copy is killed, so that it no longer runs from the folder being moved. If
    // it fails, the staging folder is not removed, because the previous version lies in it.
    if (std::optional<std::string> why = installer.exchangeFolders(m_bundle, m_keptBundle)) {
        log("update: " + m_item.version + " did not start (" + reason + ") and " + m_version
            + " could not be put back (" + *why + "); it is kept in " + m_keptBundle.string());
        alert("The update did not start",
            m_name + " " + m_item.version + " did not start (" + reason + "), and " + m_version
                + " could not be put back in its place (" + *why + "). The previous version is kept in "
                + m_keptBundle.string() + "; this copy keeps running.");
        return;
    }
    installer.removeTree(m_staging);
    log("update: " + m_item.version + " did not start (" + reason + "); " + m_version + " was put back");
    alert("The update did not start",
        m_name + " " + m_item.version + " did not start (" + reason + "), so " + current()
            + " was put back and keeps running.");
}

void Updater::fail(const std::string& reason)
{
    // Both are dropped first, so that neither is still at work in the folder when it is removed.
    m_transfer.reset();
    m_preparing.reset();
    // Only a folder this copy made and holds is removed; one that another copy is using stays.
    if (m_stagingLock) {
        m_platform.updateInstaller().removeTree(m_staging);
        m_stagingLock.reset();
    }
    m_phase = Phase::idle;
    log("update to " + m_item.version + " failed: " + reason + "; " + m_version + " is unchanged");
    if (m_byUser)
        alert("The update could not be installed",
            m_name + " " + m_item.version + " could not be installed: " + reason + ". " + current()
                + " is unchanged.");
}

// In a freshly installed version this completes the first start: the kept bundle and the mark go
// together, so the next start has nothing to restore.
void Updater::pageDidFinishLoading()
{
    if (m_pageLoaded)
        return;
    // Set before the checks below, so cleaning up is tried once per run. If an install is using
    // the folder or another copy holds it, it is left for a later start or install.
    m_pageLoaded = true;
    platform::UpdateInstaller& installer = m_platform.updateInstaller();
    if (m_phase != Phase::idle || !installer.exists(m_staging))
        return;
    std::unique_ptr<platform::FolderLock> held = holdStaging();
    if (!held)
        return;
    // Without a kept bundle the folder is what a download or an unpack cut short left.
    const bool kept = installer.exists(m_staging / kKeptBundle);
    installer.removeTree(m_staging);
    log(kept ? "update: removed the previous version kept in " + m_staging.string()
             : "update: removed what an unfinished update left in " + m_staging.string());
}

} // namespace vesko::updates
