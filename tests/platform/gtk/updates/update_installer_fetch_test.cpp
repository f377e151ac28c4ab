// The Linux port's fetches against a small HTTP server of the test's own on 127.0.0.1: whole
// bodies, HTTP errors, redirects without end, bodies cut short or longer than allowed, and a
// transfer dropped before it ends.
#include "platform/gtk/updates/update_installer.h"
#include "tests/platform/temp_folder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace vesko::platform::gtk {
namespace {

    using testing::TempFolder;

    // Answers each request with the raw bytes given for its path, then closes the connection.
    class RawHttpServer {
    public:
        // Listens on port 0, which lets the system pick a free port, so parallel test runs do not
        // collide. The port is then read back from the bound address. The handler is connected
        // before the service starts, so no connection can arrive without one.
        explicit RawHttpServer(std::map<std::string, std::string> answers)
            : m_answers(std::move(answers))
            , m_service(g_threaded_socket_service_new(4))
        {
            g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
            g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
            g_autoptr(GSocketAddress) bound = nullptr;
            EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(m_service), address,
                G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr));
            // If binding failed, the port stays 0 and the expectation above has already marked the
            // test as failed.
            m_port = bound ? g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)) : 0;
            g_signal_connect(m_service, "run", G_CALLBACK(incoming), this);
            g_socket_service_start(m_service);
        }
        ~RawHttpServer()
        {
            // Accepting stops first, then the listening socket closes, and the last step gives up
            // the reference taken at creation.
            g_socket_service_stop(m_service);
            g_socket_listener_close(G_SOCKET_LISTENER(m_service));
            g_object_unref(m_service);
        }
        std::string url(const std::string& path) const
        {
            return "http://127.0.0.1:" + std::to_string(m_port) + path;
        }

    private:
        // Runs on a thread of the service's own, so that its blocking reads never hold up the
        // client on the main loop.
        static gboolean incoming(
            GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data)
        {
            auto* server = static_cast<RawHttpServer*>(data);
            GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
            GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
            g_autoptr(GDataInputStream) lines = g_data_input_stream_new(in);
            g_autofree char* request = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
            // The request's headers are read up to the blank line before anything is answered.
            // Lines are split at "\n" by default, so with "\r\n" endings the blank line arrives as
            // a single "\r". A null line means the client closed early or reading failed, and it
            // ends the loop too.
            while (true) {
                g_autofree char* header = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
                if (!header || header[0] == '\0' || std::string(header) == "\r")
                    break;
            }
            std::string path;
            if (request) {
                // "GET /whole HTTP/1.1" splits at the spaces into the method "GET" and the path
                // "/whole". Without a request line the path stays empty and is looked up like any
                // other.
                std::istringstream words(request);
                std::string method;
                words >> method >> path;
            }
            auto found = server->m_answers.find(path);
            std::string answer = found != server->m_answers.end()
                ? found->second
                : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // The answer goes out exactly as written in the map, so a Content-Length that
            // disagrees with the body reaches the client unchanged.
            g_output_stream_write_all(out, answer.data(), answer.size(), nullptr, nullptr, nullptr);
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            return TRUE;
        }

        // Being const, the map can be read from several threads at once without a lock.
        const std::map<std::string, std::string> m_answers; // read from the service's threads
        GSocketService* m_service;
        guint16 m_port = 0;
    };

    // The announced length is the body's real length, so this is the well-formed answer that the
    // broken ones are set against.
    std::string ok(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
    }

    // Runs the loop until the fetch has ended, for at most 20 seconds.
    std::optional<FetchResult> fetchNow(GtkUpdateInstaller& installer, const std::string& url,
        const std::filesystem::path& into, std::uint64_t max)
    {
        // Declared before the transfer because the callback writes to it by reference. Locals are
        // destroyed in reverse order, so on a timeout the transfer is dropped while the result
        // still exists.
        std::optional<FetchResult> result;
        std::unique_ptr<Transfer> transfer
            = installer.fetch(url, into, max, [&result](FetchResult done) { result = std::move(done); });
        const gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
        while (!result && g_get_monotonic_time() < deadline)
            g_main_context_iteration(nullptr, TRUE);
        return result;
    }

    TEST(UpdateFetch, EachAnswerOfTheServerHasItsOutcome)
    {
        // The 5000 bytes fit the usual limit of 10000, fall short of the 9000 that "/short"
        // announces, and exceed the 4096 allowed for "/unannounced-large".
        const std::string body(5000, 'x');
        RawHttpServer server({
            { "/whole", ok(body) },
            { "/error",
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
            { "/loop",
                "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
            { "/moved",
                "HTTP/1.1 301 Moved\r\nLocation: /whole\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" },
            { "/short", "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\nConnection: close\r\n\r\n" + body },
            { "/announced-large",
                "HTTP/1.1 200 OK\r\nContent-Length: 999999\r\nConnection: close\r\n\r\n" + body },
            { "/unannounced-large", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body },
        });
        // The status stays 0 for the cases that end without a usable HTTP answer, which includes
        // redirects without end and bodies cut short or too large.
        struct Case {
            const char* path;
            FetchResult::Outcome outcome;
            std::uint64_t max = 10000;
            int status = 0;
        };
        using Outcome = FetchResult::Outcome;
        // "/short" announces 9000, which is under the limit, so the missing 4000 bytes decide its
        // outcome. "/announced-large" sends just 5000 bytes, so its header alone must trip the
        // limit. "/unannounced-large" gives no length, so the bytes have to be counted as they
        // arrive.
        const Case cases[] = {
            { "/whole", Outcome::ok, 10000, 200 },
            { "/moved", Outcome::ok, 10000, 200 },
            { "/error", Outcome::httpError, 10000, 503 },
            { "/nothing-here", Outcome::httpError, 10000, 404 },
            { "/loop", Outcome::tooManyRedirects },
            { "/short", Outcome::truncated },
            { "/announced-large", Outcome::tooLarge },
            { "/unannounced-large", Outcome::tooLarge, 4096 },
        };
        GtkUpdateInstaller installer;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            // With an empty path the body is collected in memory and comes back in the result.
            std::optional<FetchResult> result = fetchNow(installer, server.url(c.path), {}, c.max);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->outcome, c.outcome) << result->detail;
            // After a redirect the status is that of the final answer: "/moved" gives 200, not
            // 301.
            EXPECT_EQ(result->httpStatus, c.status);
            if (c.outcome == Outcome::ok) {
                EXPECT_EQ(result->body, body);
                EXPECT_EQ(result->bytes, body.size());
            }
        }
        // Nothing is expected to listen on port 1, so the connection fails before there is any
        // HTTP status.
        std::optional<FetchResult> nowhere = fetchNow(installer, "http://127.0.0.1:1/feed", {}, 100);
        ASSERT_TRUE(nowhere);
        EXPECT_EQ(nowhere->outcome, Outcome::network);
        // A scheme other than HTTP is turned down with the same outcome as an unreachable server,
        // even though the named file exists.
        std::optional<FetchResult> foreign = fetchNow(installer, "file:///etc/passwd", {}, 100);
        ASSERT_TRUE(foreign);
        EXPECT_EQ(foreign->outcome, Outcome::network);
    }

    TEST(UpdateFetch, IntoAFileThatIsNewAndPrivate)
    {
        // The body is exactly as long as the limit passed below, so a fetch of 70000 bytes with a
        // maximum of 70000 must still succeed.
        const std::string body(70000, 'a');
        RawHttpServer server({ { "/archive", ok(body) } });
        TempFolder temp;
        GtkUpdateInstaller installer;
        std::optional<FetchResult> result
            = fetchNow(installer, server.url("/archive"), temp.path() / "a", 70000);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, FetchResult::Outcome::ok);
        EXPECT_EQ(result->bytes, body.size());
        // A fetch into a file leaves the in-memory body empty, and the byte count is still
        // reported.
        EXPECT_TRUE(result->body.empty());
        std::ifstream in(temp.path() / "a", std::ios::binary);
        std::stringstream stored;
        stored << in.rdbuf();
        EXPECT_EQ(stored.str(), body);
        // The mode must be exactly 0600. The mask keeps the nine ordinary permission bits and
        // drops special ones such as set-user-ID.
        EXPECT_EQ(std::filesystem::status(temp.path() / "a").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // A file that exists already is never written over.
        result = fetchNow(installer, server.url("/archive"), temp.path() / "a", 70000);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, FetchResult::Outcome::writeFailed);
    }

    TEST(UpdateFetch, ADroppedTransferNeverReports)
    {
        RawHttpServer server({ { "/feed", ok("<rss/>") } });
        GtkUpdateInstaller installer;
        bool reported = false;
        std::unique_ptr<Transfer> transfer
            = installer.fetch(server.url("/feed"), {}, 100, [&reported](FetchResult) { reported = true; });
        // One pass that does not block gives the fetch a chance to get under way before it is
        // dropped.
        g_main_context_iteration(nullptr, FALSE);
        transfer.reset();
        const gint64 until = g_get_monotonic_time() + G_TIME_SPAN_SECOND;
        // The loop keeps running for a full second after the drop, because a late callback could
        // show itself only while the loop is being served.
        while (g_get_monotonic_time() < until)
            g_main_context_iteration(nullptr, FALSE);
        EXPECT_FALSE(reported);
    }

} // namespace
} // namespace vesko::platform::gtk
