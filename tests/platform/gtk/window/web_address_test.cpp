// Web addresses handed to WebKit in ASCII, as a browser sends them.
#include "platform/gtk/window/web_address.h"

#include <gtest/gtest.h>

namespace vesko::platform::gtk {
namespace {

    // The host and the rest take different forms: a host becomes its xn-- form, while path, query
    // and fragment get one percent escape per UTF-8 byte. Port and bracketed IPv6 address stay.
    TEST(WebAddress, WhatIsNotAsciiIsWrittenAsBrowsersSendIt)
    {
        // Some literals are split because a hex escape swallows every hex digit after it: the "a"
        // or "c" that follows would otherwise become part of the escape.
        const struct {
            const char* address;
            const char* sent;
        } cases[] = {
            { "https://example.org/dunes?q=1#top", "https://example.org/dunes?q=1#top" },
            { "http://127.0.0.1:8799/d\xC3\xBCnen?q=d\xC3\xAD"
              "a#\xC3\xA4",
                "http://127.0.0.1:8799/d%C3%BCnen?q=d%C3%ADa#%C3%A4" },
            { "https://b\xC3\xBC"
              "cher.example/",
                "https://xn--bcher-kva.example/" },
            { "https://b\xC3\xBC"
              "cher.example:8443/\xC3\xA4",
                "https://xn--bcher-kva.example:8443/%C3%A4" },
            { "http://[::1]:8080/\xC3\xA4", "http://[::1]:8080/%C3%A4" },
            // Escapes already there stay as they are.
            { "https://example.org/a%20b/\xC3\xA4", "https://example.org/a%20b/%C3%A4" },
        };
        for (const auto& c : cases)
            EXPECT_EQ(asciiAddress(c.address), c.sent) << c.address;
    }

} // namespace
} // namespace vesko::platform::gtk
