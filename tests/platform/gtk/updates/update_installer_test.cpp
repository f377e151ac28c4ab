// The Linux port's update installer on real files: signatures made with keys generated here,
// archives (good and hostile) written here, the folder exchange and the start of a new copy.
#include "platform/gtk/updates/update_installer.h"
#include "tests/platform/temp_folder.h"

#include "codec/lzfse.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // The text is copied into the returned string before g_autofree releases GLib's buffer.
    std::string base64(std::string_view bytes)
    {
        g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        return text;
    }

    // A fresh Ed25519 key pair: signs data, and gives its public key in base64.
    class SigningKey {
    public:
        // EVP_PKEY_keygen allocates the key and hands it over through the raw pointer. m_key takes
        // ownership at once and frees it with the fixture.
        SigningKey()
        {
            std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
                EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
            EVP_PKEY* key = nullptr;
            EXPECT_EQ(EVP_PKEY_keygen_init(context.get()), 1);
            EXPECT_EQ(EVP_PKEY_keygen(context.get(), &key), 1);
            m_key.reset(key);
        }
        std::string publicKey() const
        {
            // A raw Ed25519 public key is 32 bytes long, and the size variable tells OpenSSL how
            // much room the buffer has.
            std::string raw(32, '\0');
            size_t size = raw.size();
            EXPECT_EQ(
                EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size),
                1);
            return base64(raw);
        }
        std::string sign(std::string_view data) const
        {
            std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
                EVP_MD_CTX_new(), EVP_MD_CTX_free);
            std::string signature(64, '\0');
            size_t size = signature.size();
            // No digest is named because Ed25519 hashes internally. For the same reason the data
            // is signed in one call, not fed in pieces. The signature is 64 bytes, which is the
            // room prepared above.
            EXPECT_EQ(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()), 1);
            EXPECT_EQ(EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()),
                1);
            return base64(signature);
        }

    private:
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key { nullptr, EVP_PKEY_free };
    };

    // One archive member as a test describes it. The type and the link together choose the kind: a
    // regular file with a link set is written as a hard link, and AE_IFLNK makes a symbolic link.
    // The defaults give a plain file with mode 0644, so a path and content are enough for most
    // cases.
    struct Entry {
        Entry(std::string path, mode_t type = AE_IFREG, std::string content = {}, std::string link = {},
            unsigned mode = 0644)
            : path(std::move(path))
            , type(type)
            , content(std::move(content))
            , link(std::move(link))
            , mode(mode)
        {
        }
        std::string path;
        mode_t type;
        std::string content;
        std::string link; // a symbolic link's target, or a hard link's
        unsigned mode;
    };

    std::string readText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes a gzip-compressed tar of the entries, as they stand (no path is cleaned).
    void writeArchive(const std::filesystem::path& file, const std::vector<Entry>& entries)
    {
        struct archive* out = archive_write_new();
        archive_write_set_format_pax_restricted(out);
        archive_write_add_filter_gzip(out);
        ASSERT_EQ(archive_write_open_filename(out, file.c_str()), ARCHIVE_OK);
        for (const Entry& e : entries) {
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, e.path.c_str());
            // A hard link is a regular-file entry that carries another member's path in place of
            // data, so it gets no size further down either.
            if (e.type == AE_IFREG && !e.link.empty()) {
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.link.c_str());
            } else {
                archive_entry_set_filetype(entry, e.type);
            }
            archive_entry_set_perm(entry, e.mode);
            if (e.type == AE_IFLNK)
                archive_entry_set_symlink(entry, e.link.c_str());
            if (e.type == AE_IFCHR)
                archive_entry_set_rdev(entry, makedev(1, 3));
            // The size goes into the header, which is written before the data, and libarchive
            // stores no more data than the header announces. It must therefore be set before
            // archive_write_header.
            if (e.type == AE_IFREG && e.link.empty())
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            archive_write_header(out, entry);
            if (!e.content.empty())
                archive_write_data(out, e.content.data(), e.content.size());
            archive_entry_free(entry);
        }
        // Closing writes the end of the tar and flushes the gzip stream, so the file is complete
        // and can be read as soon as this function returns.
        archive_write_close(out);
        archive_write_free(out);
    }

    // Gives an LZFSE stream of the text, which is what a well-formed .pack file holds in these
    // tests.
    std::string pack(std::string_view text)
    {
        std::vector<std::uint8_t> stream
            = codec::lzfseEncode({ reinterpret_cast<const std::uint8_t*>(text.data()), text.size() });
        return std::string(stream.begin(), stream.end());
    }

    // Both values are placed in the XML without escaping, so callers must pass text free of "<"
    // and "&".
    std::string infoPlist(const std::string& identifier, const std::string& version)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>CFBundleIdentifier</key><string>"
            + identifier + "</string><key>CFBundleShortVersionString</key><string>" + version
            + "</string><key>CFBundleExecutable</key><string>vesko</string></dict></plist>";
    }

    // The smallest bundle that should be accepted, shared by the archive tests. Contents and the
    // folders below it have no entries of their own, so unpacking must create them. The link's
    // target is relative to Resources and so stays inside the bundle. The order matters as well:
    // the hostile cases insert their entries after the second one.
    std::vector<Entry> bundleEntries(const std::string& version = "2.0")
    {
        return {
            { "Vesko.app/", AE_IFDIR, "", "", 0755 },
            { "Vesko.app/Contents/Info.plist", AE_IFREG, infoPlist("app.vesko.wallpaper", version) },
            { "Vesko.app/Contents/Linux/vesko", AE_IFREG, "#!/bin/sh\nexit 0\n", "", 0755 },
            { "Vesko.app/Contents/Resources/nimbrels/a.pack", AE_IFREG, pack("<html>dunes</html>") },
            { "Vesko.app/Contents/Resources/link", AE_IFLNK, "", "nimbrels/a.pack" },
        };
    }

    // Every name below `folder`, relative to it.
    std::vector<std::string> namesUnder(const std::filesystem::path& folder)
    {
        // With the error code, a missing folder gives an empty list and not an exception. The
        // iterator lists symbolic links without walking into them, so names behind a link do not
        // appear. Sorting makes the result independent of the order on disk.
        std::vector<std::string> names;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            names.push_back(it->path().lexically_relative(folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TEST(UpdateSignature, OnlyTheKeysOwnSignatureOfTheExactBytesMatches)
    {
        SigningKey key;
        SigningKey other;
        const std::string data = "the archive's bytes";
        const std::string signature = key.sign(data);
        EXPECT_TRUE(os::ed25519SignatureMatches(data, signature, key.publicKey()));
        struct Case {
            const char* name;
            std::string data;
            std::string signature;
            std::string publicKey;
        };
        std::string flipped = data;
        // Flipping the lowest bit turns the first letter "t" into "u" and keeps the length, so
        // nothing but the content differs.
        flipped[0] ^= 1;
        // Each case departs from the matching triple above in one respect. A 64-byte signature
        // takes 88 base64 characters ending in "==", so cutting two characters removes just the
        // padding and leaves every byte readable. The 63-byte and 31-byte values are valid base64
        // of the wrong length.
        const Case cases[] = {
            { "tampered bytes", flipped, signature, key.publicKey() },
            { "one more byte", data + "x", signature, key.publicKey() },
            { "another key", data, signature, other.publicKey() },
            { "another key's signature", data, other.sign(data), key.publicKey() },
            { "no signature", data, "", key.publicKey() },
            { "no key", data, signature, "" },
            { "not base64", data, "!!!!" + signature.substr(4), key.publicKey() },
            { "short signature", data, base64(std::string(63, 'a')), key.publicKey() },
            { "short key", data, signature, base64(std::string(31, 'k')) },
            { "missing padding", data, signature.substr(0, signature.size() - 2), key.publicKey() },
        };
        for (const Case& c : cases)
            EXPECT_FALSE(os::ed25519SignatureMatches(c.data, c.signature, c.publicKey)) << c.name;
    }

    TEST(UpdateSignature, Base64IsReadStrictly)
    {
        EXPECT_EQ(decodeBase64("QUJD"), "ABC");
        EXPECT_EQ(decodeBase64(" QU\nJD "), "ABC");
        // Four characters give three bytes, and each "=" takes one away: "QUI=" gives two bytes
        // and "QQ==" gives one.
        EXPECT_EQ(decodeBase64("QUI="), "AB");
        EXPECT_EQ(decodeBase64("QQ=="), "A");
        // "QR==" would decode to the same "A" as "QQ==" if its unused low bits were ignored.
        // Refusing it leaves one spelling for each value. The others have an incomplete group,
        // padding in the wrong place or a character outside the alphabet.
        for (const char* bad : { "", "QUJ", "QU=D", "QQ=A", "QR==", "Q===", "QUJD=", "QU*D" })
            EXPECT_FALSE(decodeBase64(bad)) << bad;
        // What the release tool writes reads back, at every length of the last group.
        EXPECT_EQ(vesko::encodeBase64(std::vector<std::uint8_t> { 'A', 'B', 'C' }), "QUJD");
        // Lengths 1 to 7 end in a group of one, two and three bytes, each at least twice. The
        // values run 247, 238, 229 and so on down to 193, all above 127, so a mix-up of signed and
        // unsigned characters would show.
        for (std::size_t length = 1; length <= 7; ++length) {
            std::vector<std::uint8_t> bytes(length);
            for (std::size_t i = 0; i < length; ++i)
                bytes[i] = static_cast<std::uint8_t>(0xf7 * (i + 1));
            EXPECT_EQ(decodeBase64(vesko::encodeBase64(bytes)), std::string(bytes.begin(), bytes.end()))
                << length;
        }
    }

    TEST(UpdateArchive, AGoodBundleUnpacksWithItsFactsAndModes)
    {
        TempFolder temp;
        writeArchive(temp.path() / "a.tar.gz", bundleEntries());
        // The target folder is made by the caller, and the bundle appears inside it under its own
        // top-level name.
        std::filesystem::create_directory(temp.path() / "out");
        UnpackResult result = os::unpackBundleArchive(temp.path() / "a.tar.gz", temp.path() / "out", 1 << 20);
        ASSERT_TRUE(result.ok) << result.detail;
        EXPECT_EQ(result.topLevel, (std::vector<std::string> { "Vesko.app" }));
        BundleFacts facts = os::inspectBundleFolder(temp.path() / "out" / "Vesko.app");
        EXPECT_EQ(facts.identifier, "app.vesko.wallpaper");
        EXPECT_EQ(facts.shortVersion, "2.0");
        EXPECT_TRUE(facts.hasExecutable);
        EXPECT_FALSE(facts.badPack);
        struct stat info { };
        // lstat looks at the link itself, where stat would follow it and report the regular file
        // it leads to.
        ASSERT_EQ(lstat((temp.path() / "out/Vesko.app/Contents/Resources/link").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }

    // Puts one kind of hostile entry at a time into an otherwise good bundle. It expects a refusal
    // for the right reason and no file outside the target folder.
    TEST(UpdateArchive, HostileArchivesAreRefusedAndWriteNothingOutside)
    {
        struct Case {
            const char* name;
            std::vector<Entry> extra;
            const char* why;
            std::uint64_t limit = 1 << 20;
        };
        // A link is judged by where it really ends, and it must stay within its own bundle:
        // "../Other.app" stays in the target folder and is still refused. In the case of a link
        // made later, "C/up/../../tmp" reads as Contents/tmp. Since C/up is Contents itself, it
        // really climbs to Vesko.app, then to the target folder, and ends at tmp beside the
        // bundle. That can be known only once the later entry has been seen. In the size case,
        // 4096 equal bytes shrink to very little, so the limit concerns the unpacked size.
        const Case cases[] = {
            { "absolute path", { { "/tmp/vesko-escape", AE_IFREG, "x" } }, "leaves the folder" },
            { "dot-dot", { { "Vesko.app/../../escape", AE_IFREG, "x" } }, "leaves the folder" },
            { "dot-dot at the top", { { "../escape", AE_IFREG, "x" } }, "leaves the folder" },
            { "absolute link", { { "Vesko.app/etc", AE_IFLNK, "", "/etc" } }, "points outside" },
            { "link out of the bundle", { { "Vesko.app/up", AE_IFLNK, "", "../../.." } }, "points outside" },
            { "link to a sibling", { { "Vesko.app/up", AE_IFLNK, "", "../Other.app" } }, "points outside" },
            { "link at the top", { { "Other.app", AE_IFLNK, "", "Vesko.app" } }, "points outside" },
            // Each stays inside by the count of its own "..", but up is the bundle's Contents
            // folder itself, so out walks through it twice and then up past the bundle.
            { "link out through another link",
                { { "Vesko.app/Contents/C/up", AE_IFLNK, "", ".." },
                    { "Vesko.app/Contents/out", AE_IFLNK, "", "C/up/C/up/../../tmp" } },
                "points outside" },
            { "link out through a link made after it",
                { { "Vesko.app/Contents/out", AE_IFLNK, "", "C/up/../../tmp" },
                    { "Vesko.app/Contents/C/up", AE_IFLNK, "", ".." } },
                "points outside" },
            { "links in a circle",
                { { "Vesko.app/Contents/a", AE_IFLNK, "", "b" },
                    { "Vesko.app/Contents/b", AE_IFLNK, "", "a" } },
                "circle" },
            { "hard link", { { "Vesko.app/hard", AE_IFREG, "", "Vesko.app/Contents/Info.plist" } },
                "hard link" },
            { "device", { { "Vesko.app/null", AE_IFCHR } }, "special file" },
            { "fifo", { { "Vesko.app/pipe", AE_IFIFO } }, "special file" },
            { "too large", { { "Vesko.app/big", AE_IFREG, std::string(4096, 'b') } }, "larger than", 2048 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder temp;
            std::vector<Entry> entries = bundleEntries();
            // The extra entries go in after the bundle folder and Info.plist but before the
            // program. The hard link's target therefore already exists when the link is reached,
            // and good entries still follow the bad one.
            entries.insert(entries.begin() + 2, c.extra.begin(), c.extra.end());
            writeArchive(temp.path() / "a.tar.gz", entries);
            std::filesystem::create_directory(temp.path() / "out");
            UnpackResult result
                = os::unpackBundleArchive(temp.path() / "a.tar.gz", temp.path() / "out", c.limit);
            EXPECT_FALSE(result.ok);
            // Matching the reason keeps a case from passing because the archive was refused for
            // something unrelated.
            EXPECT_NE(result.detail.find(c.why), std::string::npos) << result.detail;
            // "a.tar.gz" sorts before "out", so it must come first. The loop then accepts names
            // under "out", since a refusal may leave part of the bundle there, and fails on
            // anything written beside it.
            EXPECT_EQ(namesUnder(temp.path()).front(), "a.tar.gz");
            for (const std::string& name : namesUnder(temp.path()))
                EXPECT_TRUE(name == "a.tar.gz" || name.starts_with("out")) << name;
        }
        // The absolute path lies outside the temporary folder, so the listing above could not have
        // shown it.
        EXPECT_FALSE(std::filesystem::exists("/tmp/vesko-escape"));
    }

    TEST(UpdateArchive, WhatIsUnpackedIsTheArchiveWhoseSignatureWasChecked)
    {
        TempFolder temp;
        SigningKey key;
        GtkUpdateInstaller installer;
        // The two archives differ in their version, so the version found after unpacking tells
        // which one was used.
        writeArchive(temp.path() / "signed.tar.gz", bundleEntries("2.0"));
        writeArchive(temp.path() / "unsigned.tar.gz", bundleEntries("6.6"));
        g_autofree char* bytes = nullptr;
        gsize size = 0;
        ASSERT_TRUE(g_file_get_contents((temp.path() / "signed.tar.gz").c_str(), &bytes, &size, nullptr));
        // The view carries an explicit size because compressed data can contain zero bytes, at
        // which a plain C string would end.
        const std::string signature = key.sign(std::string_view(bytes, size));
        std::filesystem::copy_file(temp.path() / "signed.tar.gz", temp.path() / "archive");

        // An archive that no installer of this kind checked does not unpack.
        struct Unchecked final : VerifiedArchive { };
        std::filesystem::create_directory(temp.path() / "unchecked");
        UnpackResult unchecked = installer.unpackArchive(Unchecked(), temp.path() / "unchecked", 1 << 20, {});
        EXPECT_FALSE(unchecked.ok);
        EXPECT_NE(unchecked.detail.find("not checked"), std::string::npos) << unchecked.detail;

        // Checked, then swapped for another archive, as a process watching the folder could.
        std::unique_ptr<VerifiedArchive> verified
            = installer.verifyArchive(temp.path() / "archive", signature, key.publicKey());
        ASSERT_TRUE(verified);
        // Renaming puts a different file under the checked path. The object returned by
        // verifyArchive must stand for the bytes it checked and not for the path, so the version
        // below has to be 2.0 and not 6.6.
        std::filesystem::rename(temp.path() / "unsigned.tar.gz", temp.path() / "archive");
        std::filesystem::create_directory(temp.path() / "out");
        UnpackResult result = installer.unpackArchive(*verified, temp.path() / "out", 1 << 20, {});
        ASSERT_TRUE(result.ok) << result.detail;
        EXPECT_EQ(os::inspectBundleFolder(temp.path() / "out/Vesko.app").shortVersion, "2.0");

        // The swapped file's signature is refused.
        EXPECT_FALSE(installer.verifyArchive(temp.path() / "archive", signature, key.publicKey()));
    }

    TEST(UpdateArchive, DamagedOrForeignFilesAreNoArchive)
    {
        TempFolder temp;
        writeArchive(temp.path() / "a.tar.gz", bundleEntries());
        std::string bytes;
        g_autofree char* contents = nullptr;
        gsize size = 0;
        ASSERT_TRUE(g_file_get_contents((temp.path() / "a.tar.gz").c_str(), &contents, &size, nullptr));
        // Half of the file keeps a valid gzip header, so the damage shows only when the compressed
        // stream ends too early.
        temp.write("cut.tar.gz", std::string(contents, size / 2));
        temp.write("text", "this is not an archive");
        // The path exists but is a link to a folder, so it is neither missing nor a readable
        // archive.
        std::filesystem::create_directory_symlink(temp.path(), temp.path() / "folder-link");
        // Bytes held in memory, some so short that libarchive gives no reason of its own.
        for (std::string_view bytes :
            { std::string_view(), std::string_view("\x1f\x8b", 2), std::string_view("\x1f\x8b\x08\x08", 4),
                std::string_view("BZh"), std::string_view("PK\x03\x04") }) {
            // Each pass uses the same folder name, so the folder is removed at the end of the pass
            // to give the next input an empty one.
            std::filesystem::create_directory(temp.path() / "out-bytes");
            UnpackResult result = os::unpackBundleArchiveBytes(bytes, temp.path() / "out-bytes", 1 << 20);
            EXPECT_FALSE(result.ok) << bytes.size();
            EXPECT_FALSE(result.detail.empty()) << bytes.size();
            std::filesystem::remove_all(temp.path() / "out-bytes");
        }
        // "missing" is never created, so it covers a path with nothing behind it. Each name has a
        // target folder of its own.
        for (const char* name : { "cut.tar.gz", "text", "folder-link", "missing" }) {
            std::filesystem::create_directory(temp.path() / (std::string("out-") + name));
            UnpackResult result = os::unpackBundleArchive(
                temp.path() / name, temp.path() / (std::string("out-") + name), 1 << 20);
            EXPECT_FALSE(result.ok) << name;
            EXPECT_FALSE(result.detail.empty()) << name;
        }
    }

    TEST(UpdateBundle, MissingExecutableOrBrokenPacksAreSeen)
    {
        TempFolder temp;
        temp.write("A.app/Contents/Info.plist", infoPlist("app.vesko.wallpaper", "2.0"));
        temp.write("A.app/Contents/Resources/nimbrels/a.pack", pack("fine"));
        // The program is tested in three steps: absent, present without execute permission, and
        // executable. Only the last one counts.
        EXPECT_FALSE(os::inspectBundleFolder(temp.path() / "A.app").hasExecutable);
        temp.write("A.app/Contents/Linux/vesko", "not executable");
        EXPECT_FALSE(os::inspectBundleFolder(temp.path() / "A.app").hasExecutable);
        std::filesystem::permissions(
            temp.path() / "A.app/Contents/Linux/vesko", std::filesystem::perms::owner_all);
        EXPECT_TRUE(os::inspectBundleFolder(temp.path() / "A.app").hasExecutable);
        temp.write("A.app/Contents/Resources/nimbrels/b.pack", "not a stream");
        // The report gives the file name of the pack that cannot be decoded and passes over
        // a.pack, which is sound.
        EXPECT_EQ(os::inspectBundleFolder(temp.path() / "A.app").badPack, "b.pack");
        // What a link inside the bundle leads to is not the bundle's own, even where it is a
        // working program or pack.
        temp.write("Outside/vesko", "#!/bin/sh\n");
        std::filesystem::permissions(temp.path() / "Outside/vesko", std::filesystem::perms::owner_all);
        temp.write("Outside/nimbrels/a.pack", pack("fine"));
        temp.write("B.app/Contents/Info.plist", infoPlist("app.vesko.wallpaper", "2.0"));
        // Here the whole Linux folder is a link, so its program would look like a working one to a
        // check that follows links.
        std::filesystem::create_directory_symlink(
            temp.path() / "Outside", temp.path() / "B.app/Contents/Linux");
        std::filesystem::create_directories(temp.path() / "B.app/Contents/Resources");
        std::filesystem::create_directory_symlink(
            temp.path() / "Outside/nimbrels", temp.path() / "B.app/Contents/Resources/nimbrels");
        BundleFacts linked = os::inspectBundleFolder(temp.path() / "B.app");
        EXPECT_EQ(linked.identifier, "app.vesko.wallpaper");
        EXPECT_FALSE(linked.hasExecutable);
        // The linked folder itself is reported, not a pack inside it, because the packs behind the
        // link are sound.
        EXPECT_EQ(linked.badPack, "nimbrels");
        std::filesystem::create_directory_symlink(temp.path() / "B.app/Contents", temp.path() / "C.app");
        EXPECT_FALSE(os::inspectBundleFolder(temp.path() / "C.app").identifier);
        // A bundle that does not exist gives empty facts and no exception, so callers can inspect
        // a path without testing for it first.
        BundleFacts none = os::inspectBundleFolder(temp.path() / "Missing.app");
        EXPECT_FALSE(none.identifier);
        EXPECT_FALSE(none.hasExecutable);
    }

    TEST(UpdateInstall, FoldersExchangeInOneStepAndBack)
    {
        TempFolder temp;
        temp.write("Vesko.app/version", "old");
        temp.write(".Vesko.app.update/unpacked/Vesko.app/version", "new");
        GtkUpdateInstaller installer;
        const auto bundle = temp.path() / "Vesko.app";
        const auto staged = temp.path() / ".Vesko.app.update/unpacked/Vesko.app";
        EXPECT_TRUE(installer.canReplaceBundle(bundle));
        // The return value is empty on success and set on failure, so ASSERT_FALSE means that the
        // exchange worked.
        ASSERT_FALSE(installer.exchangeFolders(bundle, staged));
        EXPECT_EQ(readText(temp.path() / "Vesko.app/version"), "new");
        // The old bundle now sits in the staging place. That is what lets the same call with the
        // same arguments undo the exchange below.
        EXPECT_EQ(readText(temp.path() / ".Vesko.app.update/unpacked/Vesko.app/version"), "old");
        ASSERT_FALSE(installer.exchangeFolders(bundle, staged));
        EXPECT_EQ(readText(temp.path() / "Vesko.app/version"), "old");
        // Both folders must exist. With one of them missing there is nothing to swap, and the call
        // reports a failure.
        EXPECT_TRUE(installer.exchangeFolders(bundle, temp.path() / "missing"));
        installer.removeTree(temp.path() / ".Vesko.app.update");
        EXPECT_FALSE(installer.exists(temp.path() / ".Vesko.app.update"));
        EXPECT_FALSE(installer.canReplaceBundle(temp.path() / "missing"));
        // Files under a folder only the system may change (when not running as root).
        if (geteuid() != 0) {
            EXPECT_FALSE(installer.canReplaceBundle("/usr/bin"));
        }
    }

    TEST(UpdateInstall, TheStartedCopyReportsItsExit)
    {
        TempFolder temp;
        temp.write("Vesko.app/Contents/Info.plist", infoPlist("app.vesko.wallpaper", "2.0"));
        // The script stands in for the real program, and its unusual exit code 3 cannot be
        // mistaken for plain success or a general failure.
        auto program = temp.write("Vesko.app/Contents/Linux/vesko", "#!/bin/sh\nexit 3\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        GtkUpdateInstaller installer;
        std::optional<int> status;
        std::string why;
        std::unique_ptr<ChildProcess> child = installer.startBundle(
            temp.path() / "Vesko.app", [&status](int code) { status = code; }, why);
        ASSERT_TRUE(child) << why;
        EXPECT_GT(child->processIdentifier(), 0);
        const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
        // The exit is delivered through the main loop, so the loop has to be served for the
        // callback to run. The passes do not block, which lets the deadline be checked about every
        // millisecond.
        while (!status && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
        // Comparing the optional directly also fails when no exit was reported in time.
        EXPECT_EQ(status, 3);
        EXPECT_TRUE(child->hasExited());
        // A bundle that is not there gives no child object, and the reason is written into the
        // string passed by reference.
        EXPECT_FALSE(installer.startBundle(
            temp.path() / "Missing.app", [](int) {}, why));
        EXPECT_FALSE(why.empty());
    }

    TEST(UpdateInstall, AFolderHeldByOneHolderIsRefusedToAnotherUntilLetGo)
    {
        TempFolder temp;
        std::filesystem::create_directory(temp.path() / "staging");
        GtkUpdateInstaller installer;
        // Each hold is its own open folder, so a second one conflicts as another process's would.
        std::unique_ptr<FolderLock> first = installer.lockFolder(temp.path() / "staging");
        ASSERT_TRUE(first);
        // A refusal comes back at once as null. If the call waited for the folder instead, this
        // single thread would hang, since it holds the first lock itself.
        EXPECT_FALSE(installer.lockFolder(temp.path() / "staging"));
        // The lock lasts as long as its object, so destroying the object is what lets go of the
        // folder.
        first.reset();
        EXPECT_TRUE(installer.lockFolder(temp.path() / "staging"));
        // Nothing there, nothing anyone can hold.
        EXPECT_TRUE(installer.lockFolder(temp.path() / "missing"));
    }

    TEST(UpdateInstall, AMarkTellsARunningFirstStartFromOneThatEnded)
    {
        TempFolder temp;
        GtkUpdateInstaller installer;
        const auto marker = temp.path() / "started";
        EXPECT_EQ(installer.startedMark(marker), StartedMark::none);
        // As with exchangeFolders, an empty result means success.
        ASSERT_FALSE(installer.markStarted(marker));
        // The mark names the process that wrote it, and this test process is still alive, so the
        // first start counts as running.
        EXPECT_EQ(installer.startedMark(marker), StartedMark::running);
        std::optional<os::ProcessMark> self = os::processMarkOf(getpid());
        ASSERT_TRUE(self);
        // The file holds exactly the described mark, and parsing that text gives back an equal
        // one, so nothing is lost between writing and reading.
        EXPECT_EQ(readText(marker), os::describeProcessMark(*self));
        EXPECT_EQ(os::parseProcessMark(os::describeProcessMark(*self)), self);

        // The same identifier with another start time is another process; so is a mark from
        // another boot, and a process that is gone.
        os::ProcessMark reused = *self;
        // Process identifiers are used again after a process ends. The start time tells the two
        // apart, and a difference of one tick is enough.
        reused.startTicks += 1;
        os::ProcessMark otherBoot = *self;
        otherBoot.bootId = "00000000-0000-0000-0000-000000000000";
        std::string gone = os::describeProcessMark(*self);
        // The digits after "pid=" are replaced by the largest signed 32-bit number, which is above
        // any identifier Linux hands out, so no such process can exist.
        gone.replace(gone.find("pid=") + 4, std::to_string(self->pid).size(), "2147483647");
        // Text that is not a valid mark counts as ended, not as none: something did leave a mark,
        // but no running process can be matched to it.
        const std::string earlier[] = { os::describeProcessMark(reused), os::describeProcessMark(otherBoot),
            gone, "pid=1\n", "garbage", "pid=x start=1 boot=ab\n", "" };
        for (const std::string& text : earlier) {
            std::filesystem::remove_all(marker);
            temp.write("started", text);
            EXPECT_EQ(installer.startedMark(marker), StartedMark::ended) << text;
        }
        // Earlier versions marked with a folder; the mark replaces it.
        std::filesystem::remove_all(marker);
        // The folder is given something inside, so replacing it takes a recursive removal; a plain
        // rmdir would fail on it.
        std::filesystem::create_directories(marker / "inside");
        EXPECT_EQ(installer.startedMark(marker), StartedMark::ended);
        ASSERT_FALSE(installer.markStarted(marker));
        EXPECT_EQ(installer.startedMark(marker), StartedMark::running);
    }

    TEST(UpdateInstall, AProcessMarkIsReadStrictly)
    {
        EXPECT_EQ(
            os::parseProcessMark("pid=12 start=34 boot=ab-cd\n"), (os::ProcessMark { 12, 34, "ab-cd" }));
        // The missing final newline makes a half-written mark recognizable. The other texts lack a
        // field, repeat one or add an unknown one, use zero or a number beyond 32 bits as the
        // identifier, have a capital letter in the boot value, or hold a double space.
        for (const char* bad : { "pid=12 start=34 boot=ab-cd", "pid=12 start=34\n", "pid=0 start=1 boot=a\n",
                 "pid=12 pid=13 start=1 boot=a\n", "pid=12 start=1 boot=A\n", "pid=12  start=1 boot=a\n",
                 "pid=99999999999 start=1 boot=a\n", "pid=12 start=1 boot=a when=now\n" })
            EXPECT_FALSE(os::parseProcessMark(bad)) << bad;
    }

    TEST(UpdateArchive, AStopEndsTheUnpackAtTheNextEntry)
    {
        TempFolder temp;
        writeArchive(temp.path() / "a.tar.gz", bundleEntries());
        std::filesystem::create_directory(temp.path() / "out");
        std::stop_source stop;
        // The stop is requested before unpacking begins, so the outcome does not depend on timing.
        // The archive itself is good, so the stop is the one reason left for a refusal.
        stop.request_stop();
        UnpackResult result = os::unpackBundleArchive(
            temp.path() / "a.tar.gz", temp.path() / "out", 1 << 20, stop.get_token());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.detail, "it was stopped");
    }

} // namespace
} // namespace vesko::platform::gtk
