/*
 * Writes Info.plist files of many shapes into temporary bundles and checks what GtkBundle makes of
 * them. XML and binary lists have to read alike, a file that cannot be used gives no information
 * plus a short reason from infoProblem, and a single bad entry costs only itself. The last tests
 * cover the folders of a bundle and the size of its images. The tests share no state; each builds
 * its bundles in its own TempFolder.
 */
#include "platform/gtk/storage/bundle.h"
#include "platform/value_read.h"
#include "tests/platform/temp_folder.h"
#include "util/utf8.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <plist/plist.h>

#include <cstdlib>
#include <sys/stat.h>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // Holds one entry of each scalar kind, a name beyond ASCII, and a dictionary and a list that
    // must not read as scalars. Other tests use it as the plain valid file, so a change here
    // reaches them too.
    constexpr const char* kXmlInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>CFBundleDisplayName</key><string>Démo</string>
  <key>CFBundleIdentifier</key><string>app.vesko.demo</string>
  <key>CFBundleShortVersionString</key><string>1.4</string>
  <key>LSUIElement</key><true/>
  <key>Build</key><integer>42</integer>
  <key>Scale</key><real>2.5</real>
  <key>Nested</key><dict><key>a</key><string>b</string></dict>
  <key>List</key><array><string>x</string></array>
</dict>
</plist>
)";

    // Returns the bundle's folder, not the path of the file. A second call with the same
    // TempFolder writes to the same Info.plist, so make the GtkBundle right after the call whose
    // content it should see.
    std::filesystem::path makeBundle(const TempFolder& folder, const std::string& info)
    {
        folder.write("Demo.app/Contents/Info.plist", info);
        return folder.path() / "Demo.app";
    }

    TEST(InfoPlist, XmlDictionaryGivesItsScalarEntries)
    {
        TempFolder folder;
        GtkBundle bundle(makeBundle(folder, kXmlInfo));
        ASSERT_TRUE(bundle.hasInfoDictionary());
        EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), std::optional<Value>(std::string("Démo")));
        EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), std::optional<Value>(std::string("1.4")));
        EXPECT_EQ(bundle.infoValue("LSUIElement"), std::optional<Value>(true));
        EXPECT_EQ(bundle.infoValue("Build"), std::optional<Value>(std::int64_t { 42 }));
        EXPECT_EQ(bundle.infoValue("Scale"), std::optional<Value>(2.5));
        // A container under a key reads just like a key that is not there.
        EXPECT_FALSE(bundle.infoValue("Nested"));
        EXPECT_FALSE(bundle.infoValue("List"));
        EXPECT_FALSE(bundle.infoValue("Missing"));
        EXPECT_EQ(bundle.bundleIdentifier(), std::optional<std::string>("app.vesko.demo"));
        // The test creates no Resources folder, so the answer follows from the bundle's path
        // alone.
        EXPECT_EQ(bundle.resourcesFolder(),
            std::optional<std::filesystem::path>(folder.path() / "Demo.app/Contents/Resources"));
    }

    TEST(InfoPlist, BinaryPropertyListReadsTheSame)
    {
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "CFBundleDisplayName", plist_new_string("Binary"));
        plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("app.vesko.binary"));
        char* data = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(root, &data, &length);
        // The dictionary owns the strings set into it, so freeing the root frees them as well.
        plist_free(root);
        ASSERT_NE(data, nullptr);
        // Binary property lists contain NUL bytes, so the copy needs the length. The buffer from
        // libplist is the caller's to free.
        std::string binary(data, length);
        std::free(data);
        // Makes sure the input really is binary; otherwise this test would only repeat the XML
        // one.
        ASSERT_EQ(binary.rfind("bplist", 0), 0u);

        TempFolder folder;
        GtkBundle bundle(makeBundle(folder, binary));
        EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), std::optional<Value>(std::string("Binary")));
        EXPECT_EQ(bundle.bundleIdentifier(), std::optional<std::string>("app.vesko.binary"));
    }

    TEST(InfoPlist, AnythingButADictionaryFileGivesNoInformation)
    {
        // The third case is a valid property list whose root is an array, the fourth breaks off
        // inside its dictionary, and the last has the binary signature with nothing usable behind
        // it.
        const char* cases[] = {
            "",
            "not a property list at all",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>a</string></array></plist>",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
            "bplist00\xff\xff\xff",
        };
        for (const char* content : cases) {
            TempFolder folder;
            GtkBundle bundle(makeBundle(folder, content));
            EXPECT_FALSE(bundle.hasInfoDictionary()) << content;
            EXPECT_FALSE(bundle.infoValue("CFBundleDisplayName")) << content;
            EXPECT_FALSE(bundle.bundleIdentifier()) << content;
        }
        TempFolder empty;
        EXPECT_FALSE(GtkBundle(empty.path() / "Nowhere.app").hasInfoDictionary());
    }

    TEST(InfoPlist, WhatIsWrongWithAFileIsToldApart)
    {
        TempFolder folder;
        // Nothing has been written yet, so even the bundle folder is missing. An empty text, as
        // for kXmlInfo below, means there is no problem.
        EXPECT_EQ(GtkBundle(folder.path() / "Nowhere.app").infoProblem(), "missing");
        EXPECT_EQ(GtkBundle(makeBundle(folder, "not a property list")).infoProblem(), "malformed");
        EXPECT_EQ(GtkBundle(makeBundle(folder, kXmlInfo)).infoProblem(), "");

        // Far larger than any real Info.plist: refused before it is read.
        std::string padded(kXmlInfo);
        // Spaces in front of <dict> change nothing for an XML parser, and the padding alone
        // already equals the limit. So the size is the only reason to refuse this file.
        padded.insert(padded.find("<dict>"), os::kInfoPlistLimit, ' ');
        GtkBundle large(makeBundle(folder, padded));
        EXPECT_FALSE(large.hasInfoDictionary());
        EXPECT_EQ(large.infoProblem(), "too large");

        // create_directories makes Info.plist itself a folder, which exists but cannot be read as
        // a file.
        std::filesystem::path info = folder.path() / "Folder.app/Contents/Info.plist";
        std::filesystem::create_directories(info);
        EXPECT_EQ(GtkBundle(folder.path() / "Folder.app").infoProblem(), "not a regular file");
    }

    TEST(InfoPlist, AFifoIsRefusedWithoutWaitingForAWriter)
    {
        TempFolder folder;
        std::filesystem::path contents = folder.path() / "Fifo.app/Contents";
        std::filesystem::create_directories(contents);
        // Mode 0600 lets the test's own user open the FIFO, so the refusal comes from the kind of
        // file and not from its permissions.
        ASSERT_EQ(::mkfifo((contents / "Info.plist").c_str(), 0600), 0);
        // Opening a FIFO for reading blocks until a writer comes; none ever does here.
        GtkBundle bundle(folder.path() / "Fifo.app");
        EXPECT_FALSE(bundle.hasInfoDictionary());
        EXPECT_EQ(bundle.infoProblem(), "not a regular file");
    }

    TEST(InfoPlist, AKeyOrStringWithANulCharacterCountsAsAbsent)
    {
        // A binary property list (UTF-16 strings) with the display name "\u00e9\0b", the key
        // "\u00e9\0k" and two ordinary entries; libplist aborts on handing out either as C text.
        const std::string binary("bplist00\xd4\x01\x02\x03\x04\x05\x06\x07\x08\x5f\x10\x13"
                                 "CFBundleDisplayName\x5f\x10\x12"
                                 "CFBundleIdentifier\x63\x00\xe9\x00\x00\x00\x6b\x5f\x10\x1a"
                                 "CFBundleShortVersionString\x63\x00\xe9\x00\x00\x00\x62\x5d"
                                 "app.vesko.nul\x51v\x53"
                                 "1.4\x08\x11\x27\x3c\x43\x60\x67\x75\x77\x00\x00\x00\x00\x00\x00\x01\x01"
                                 "\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00\x00\x7b",
            164);
        TempFolder folder;
        GtkBundle bundle(makeBundle(folder, binary));
        // The dictionary as a whole has to survive: only the two entries touched by a NUL are
        // lost, and the identifier and the version still read.
        ASSERT_TRUE(bundle.hasInfoDictionary());
        EXPECT_FALSE(bundle.infoValue("CFBundleDisplayName"));
        EXPECT_EQ(bundle.bundleIdentifier(), std::optional<std::string>("app.vesko.nul"));
        EXPECT_EQ(bundle.infoValue("CFBundleShortVersionString"), std::optional<Value>(std::string("1.4")));
        // These two bytes are the "é" in front of the NUL. If the key were cut off at the NUL, its
        // entry would wrongly turn up under this shorter name.
        EXPECT_EQ(bundle.infoValue(std::string("\xc3\xa9", 2)), std::nullopt);
    }

    TEST(InfoPlist, AStringThatIsNotUtf8LosesOnlyItsOwnEntry)
    {
        // A binary property list whose one-byte string "\xffzzz" (under the key "Bad") is no
        // UTF-8, beside a display name and a version; libplist refuses such a file whole.
        const std::string binary("bplist00\xd3\x01\x02\x03\x04\x05\x06\x53"
                                 "Bad\x5f\x10\x13"
                                 "CFBundleDisplayName\x5f\x10\x1a"
                                 "CFBundleShortVersionString\x54\xffzzz\x55"
                                 "Vesko\x53"
                                 "1.0\x08\x0f\x13\x29\x46\x4b\x51\x00\x00\x00\x00\x00\x00\x01\x01"
                                 "\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00"
                                 "\x00\x00\x00\x00\x00\x00\x00\x55",
            124);
        // The same with "\u00e9zz" as UTF-16 whose first unit is an unpaired surrogate.
        const std::string utf16("bplist00\xd3\x01\x02\x03\x04\x05\x06\x53"
                                "Bad\x5f\x10\x13"
                                "CFBundleDisplayName\x5f\x10\x1a"
                                "CFBundleShortVersionString\x63\xd8\x00\x00\x7a\x00\x7a\x55"
                                "Vesko\x53"
                                "1.0\x08\x0f\x13\x29\x46\x4d\x53\x00\x00\x00\x00\x00\x00\x01\x01"
                                "\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00\x00"
                                "\x00\x00\x00\x00\x00\x00\x00\x57",
            126);
        // Both files must load and keep their good entries. What becomes of "Bad" may differ
        // between them, so the loop only asks that any text handed out is valid UTF-8.
        for (const std::string& bytes : { binary, utf16 }) {
            TempFolder folder;
            GtkBundle bundle(makeBundle(folder, bytes));
            ASSERT_TRUE(bundle.hasInfoDictionary()) << bundle.infoProblem();
            EXPECT_EQ(bundle.infoValue("CFBundleDisplayName"), std::optional<Value>(std::string("Vesko")));
            EXPECT_EQ(
                bundle.infoValue("CFBundleShortVersionString"), std::optional<Value>(std::string("1.0")));
            // libplist itself mends a lone surrogate into a character; nothing else comes out.
            std::optional<std::string> bad = valueAs<std::string>(bundle.infoValue("Bad"));
            EXPECT_TRUE(!bad || isUtf8(*bad));
        }
        TempFolder folder;
        // For the one-byte string the result is fixed: 0xff never occurs in UTF-8, so the entry
        // has to be absent.
        EXPECT_FALSE(GtkBundle(makeBundle(folder, binary)).infoValue("Bad"));
    }

    TEST(InfoPlist, AnEmptyIdentifierIsNone)
    {
        TempFolder folder;
        GtkBundle bundle(makeBundle(folder,
            "<?xml version=\"1.0\"?><plist "
            "version=\"1.0\"><dict><key>CFBundleIdentifier</key><string></string>"
            "</dict></plist>"));
        // The key is present but its text is empty, and callers get the same answer as for a
        // missing key.
        EXPECT_FALSE(bundle.bundleIdentifier());
    }

    TEST(BundleLayout, TheExecutableSitsTwoFoldersBelowTheBundle)
    {
        // Dropping the file name and then Linux and Contents from the path leaves /opt/Vesko.app.
        EXPECT_EQ(bundlePathOfExecutable("/opt/Vesko.app/Contents/Linux/vesko"),
            std::filesystem::path("/opt/Vesko.app"));
    }

    // A failed ASSERT in here ends only this helper and not the test that called it; the test goes
    // on and fails at its own checks.
    void writePng(const std::filesystem::path& file, int width, int height)
    {
        std::filesystem::create_directories(file.parent_path());
        g_autoptr(GdkPixbuf) image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
        // A new pixbuf holds undefined pixels, so it is filled before saving. The colour is RGBA,
        // here fully opaque.
        gdk_pixbuf_fill(image, 0xe0b050ff);
        ASSERT_TRUE(gdk_pixbuf_save(image, file.c_str(), "png", nullptr, nullptr));
    }

    TEST(BundleImages, PlainImagesCountInPixelsDoubleOnesInHalves)
    {
        TempFolder folder;
        std::filesystem::path resources = folder.path() / "Demo.app/Contents/Resources";
        GtkBundle bundle(makeBundle(folder, kXmlInfo));
        // The same bundle object is asked again after each file is written, so a miss must not be
        // remembered.
        EXPECT_FALSE(bundle.imageNamed("ZovoDize"));

        // 34 by 36 pixels at double density make an image of 17 by 18.
        writePng(resources / "ZovoDize@2x.png", 34, 36);
        std::optional<Image> sharp = bundle.imageNamed("ZovoDize");
        ASSERT_TRUE(sharp);
        EXPECT_EQ(sharp->width, 17);
        EXPECT_EQ(sharp->height, 18);

        // Now both files exist, and the plain one is taken: 20 by 22, not 17 by 18.
        writePng(resources / "ZovoDize.png", 20, 22);
        std::optional<Image> plain = bundle.imageNamed("ZovoDize");
        ASSERT_TRUE(plain);
        EXPECT_EQ(plain->name, "ZovoDize");
        EXPECT_EQ(plain->width, 20);
        EXPECT_EQ(plain->height, 22);
        EXPECT_EQ(
            bundle.imageFile("ZovoDize"), std::optional<std::filesystem::path>(resources / "ZovoDize.png"));

        // Here the file is found but does not decode, which gives no image, just like a missing
        // file.
        folder.write("Demo.app/Contents/Resources/Broken.png", "not a PNG");
        EXPECT_FALSE(bundle.imageNamed("Broken"));
    }

} // namespace
} // namespace vesko::platform::gtk
