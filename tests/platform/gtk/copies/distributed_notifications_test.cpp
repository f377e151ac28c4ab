/*
 * Sends notification user information through its GVariant form and back, and checks what decoding
 * does with kinds that encoding does not produce. The boolean given to decodeUserInfo says whether
 * there is any user information, so one and the same empty dictionary can mean none or an empty
 * map.
 */
#include "platform/gtk/copies/distributed_notifications.h"

#include <gtest/gtest.h>

namespace vesko::platform::gtk {
namespace {

    TEST(NotificationUserInfo, ValuesTravelWithTheirKinds)
    {
        UserInfo info = std::map<std::string, Value> {
            { "pid", std::int64_t { 4242 } },
            { "flag", true },
            { "ratio", 0.25 },
            { "name", std::string("Démo") },
        };
        // Sinking the floating reference makes it the one that g_autoptr drops at the end of the
        // scope.
        g_autoptr(GVariant) encoded = g_variant_ref_sink(encodeUserInfo(info));
        EXPECT_EQ(decodeUserInfo(TRUE, encoded), info);
        // No user information is not the same as an empty one.
        g_autoptr(GVariant) empty = g_variant_ref_sink(encodeUserInfo(std::nullopt));
        EXPECT_EQ(decodeUserInfo(FALSE, empty), std::nullopt);
        EXPECT_EQ(decodeUserInfo(TRUE, empty), UserInfo(std::map<std::string, Value> {}));
    }

    TEST(NotificationUserInfo, ForeignKindsAreDroppedAndOtherIntegersWidened)
    {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "pid32", g_variant_new_int32(-5));
        g_variant_builder_add(&builder, "{sv}", "unsigned", g_variant_new_uint32(7));
        // G_MAXUINT64 does not fit a signed 64-bit value, so the entry is dropped instead of
        // coming out as -1.
        g_variant_builder_add(&builder, "{sv}", "huge", g_variant_new_uint64(G_MAXUINT64));
        // An object path is a type of its own in GVariant and does not count as text.
        g_variant_builder_add(&builder, "{sv}", "path", g_variant_new_object_path("/a/b"));
        g_variant_builder_add(&builder, "{sv}", "list", g_variant_new_strv(nullptr, 0));
        g_autoptr(GVariant) dictionary = g_variant_ref_sink(g_variant_builder_end(&builder));
        UserInfo expected = std::map<std::string, Value> {
            { "pid32", std::int64_t { -5 } },
            { "unsigned", std::int64_t { 7 } },
        };
        EXPECT_EQ(decodeUserInfo(TRUE, dictionary), expected);
    }

} // namespace
} // namespace vesko::platform::gtk
