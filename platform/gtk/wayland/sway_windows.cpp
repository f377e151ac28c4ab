/*
 * Keeps, for each sway output, whether the windows on its shown workspace cover that workspace
 * completely. connect() opens sway's IPC socket, subscribes to events and asks for the window
 * tree; after that the main loop drives everything through readable() and writable(). Events carry
 * no state that is used here: they only cause a new tree request, and the reply replaces
 * m_outputs. The owner's callback runs when the new list differs, or when a lost connection
 * empties it.
 */
#include "platform/gtk/wayland/sway_windows.h"

#include <gio/gunixsocketaddress.h>
#include <json-glib/json-glib.h>

#include <cstdint>
#include <cstring>

namespace vesko::platform::gtk {

namespace {
    constexpr char kMagic[] = "i3-ipc";
    constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
    // A message begins with the 6 magic bytes, then a 32-bit payload length and a 32-bit type, 14
    // bytes in all.
    constexpr std::size_t kHeaderSize = kMagicSize + 8;
    // A tree of some thousand windows stays well below this; a larger message is refused.
    constexpr std::uint32_t kLargestMessage = 32u << 20;
    constexpr unsigned kSubscribe = 2;
    constexpr unsigned kGetTree = 4;
    constexpr std::uint32_t kEvent = 0x80000000u;
    constexpr std::uint32_t kWindowEvent = kEvent | 3;

    // A whole number that fits a screen coordinate; 0 for anything else.
    int numberOf(JsonObject* object, const char* name)
    {
        JsonNode* value = object ? json_object_get_member(object, name) : nullptr;
        if (!value || !JSON_NODE_HOLDS_VALUE(value) || json_node_get_value_type(value) != G_TYPE_INT64)
            return 0;
        // Holding each number within 16777216 keeps later sums, such as a window's height plus its
        // title bar, inside an int.
        constexpr std::int64_t kFarthest = 1 << 24;
        std::int64_t number = json_node_get_int(value);
        return number < -kFarthest || number > kFarthest ? 0 : static_cast<int>(number);
    }

    GdkRectangle rectOf(JsonObject* node, const char* name)
    {
        JsonNode* found = json_object_get_member(node, name);
        JsonObject* rect = found && JSON_NODE_HOLDS_OBJECT(found) ? json_node_get_object(found) : nullptr;
        auto value = [rect](const char* key) { return numberOf(rect, key); };
        return GdkRectangle { value("x"), value("y"), value("width"), value("height") };
    }

    // The text belongs to the parsed tree and goes with its parser. Null stands for a missing
    // member or one of another type.
    const char* textOf(JsonObject* node, const char* name)
    {
        JsonNode* value = json_object_get_member(node, name);
        return value && JSON_NODE_HOLDS_VALUE(value) && json_node_get_value_type(value) == G_TYPE_STRING
            ? json_node_get_string(value)
            : nullptr;
    }

    bool flagOf(JsonObject* node, const char* name)
    {
        JsonNode* value = json_object_get_member(node, name);
        return value && JSON_NODE_HOLDS_VALUE(value) && json_node_get_value_type(value) == G_TYPE_BOOLEAN
            && json_node_get_boolean(value);
    }

    template <typename Visit> void forEachChild(JsonObject* node, Visit visit)
    {
        for (const char* list : { "nodes", "floating_nodes" }) {
            JsonNode* children = json_object_get_member(node, list);
            if (!children || !JSON_NODE_HOLDS_ARRAY(children))
                continue;
            JsonArray* array = json_node_get_array(children);
            for (guint i = 0; i < json_array_get_length(array); ++i) {
                JsonNode* child = json_array_get_element(array, i);
                if (JSON_NODE_HOLDS_OBJECT(child))
                    visit(json_node_get_object(child));
            }
        }
    }

    // The area each visible window of `node` takes on the screen, its title bar included.
    void addWindows(JsonObject* node, cairo_region_t* covered, int depth = 0)
    {
        // Containers nest a few levels deep; a deeper tree is no tree that sway sends.
        constexpr int kDeepest = 64;
        if (depth > kDeepest)
            return;
        // Only a node without children can count as a window; a container's rectangle would take
        // in the gaps between its children too.
        bool leaf = true;
        forEachChild(node, [&](JsonObject* child) {
            leaf = false;
            addWindows(child, covered, depth + 1);
        });
        if (!leaf || !json_object_has_member(node, "pid") || !flagOf(node, "visible"))
            return;
        GdkRectangle area = rectOf(node, "rect");
        const int title = rectOf(node, "deco_rect").height;
        // The bar is added above the window's rectangle: y 30 and height 1050 with a bar of 30
        // become y 0 and height 1080.
        area.y -= title;
        area.height += title;
        cairo_region_union_rectangle(covered, &area);
    }
    // Whether a window event's change is one that leaves every window where it was.
    bool changeMovesNothing(const std::string& payload)
    {
        // Text that cannot be parsed counts as a possible move, so the caller asks for one tree
        // too many rather than miss a change.
        g_autoptr(JsonParser) parser = json_parser_new();
        if (!json_parser_load_from_data(parser, payload.data(), static_cast<gssize>(payload.size()), nullptr))
            return false;
        JsonNode* root = json_parser_get_root(parser);
        const char* change
            = root && JSON_NODE_HOLDS_OBJECT(root) ? textOf(json_node_get_object(root), "change") : nullptr;
        return change
            && (std::strcmp(change, "title") == 0 || std::strcmp(change, "mark") == 0
                || std::strcmp(change, "urgent") == 0);
    }
} // namespace

// Unreadable input gives an empty list. Children of the root are taken only if their type is
// output and they name a current workspace. The tree's order is kept, and handle() compares two
// lists index by index.
std::vector<SwayWindows::Output> swayOutputsFromTree(const std::string& json)
{
    std::vector<SwayWindows::Output> outputs;
    g_autoptr(JsonParser) parser = json_parser_new();
    if (json_parser_load_from_data(parser, json.data(), static_cast<gssize>(json.size()), nullptr)) {
        JsonNode* root = json_parser_get_root(parser);
        if (root && JSON_NODE_HOLDS_OBJECT(root)) {
            forEachChild(json_node_get_object(root), [&](JsonObject* output) {
                const char* type = textOf(output, "type");
                const char* shown = textOf(output, "current_workspace");
                if (!type || std::strcmp(type, "output") != 0 || !shown)
                    return;
                SwayWindows::Output found;
                found.area = rectOf(output, "rect");
                // An output without an area of its own lies on no screen.
                if (found.area.width <= 0 || found.area.height <= 0)
                    return;
                forEachChild(output, [&](JsonObject* workspace) {
                    const char* name = textOf(workspace, "name");
                    if (!name || std::strcmp(name, shown) != 0)
                        return;
                    GdkRectangle area = rectOf(workspace, "rect");
                    cairo_region_t* bare = cairo_region_create_rectangle(&area);
                    cairo_region_t* covered = cairo_region_create();
                    addWindows(workspace, covered);
                    // What is left is the bare part of the workspace. Two 960 x 1080 windows side
                    // by side leave nothing of 1920 x 1080, while a gap between them leaves a
                    // strip, and the output is not covered. A workspace without an area would
                    // leave nothing either, hence the size test.
                    cairo_region_subtract(bare, covered);
                    found.covered = area.width > 0 && area.height > 0 && cairo_region_is_empty(bare);
                    cairo_region_destroy(covered);
                    cairo_region_destroy(bare);
                });
                outputs.push_back(found);
            });
        }
    }
    return outputs;
}

std::unique_ptr<SwayWindows> SwayWindows::connect(std::function<void()> changed)
{
    const char* path = g_getenv("SWAYSOCK");
    if (!path || !g_path_is_absolute(path))
        return nullptr;
    GObjectPtr<GSocket> socket = GObjectPtr<GSocket>::adopt(
        g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr));
    if (!socket)
        return nullptr;
    g_socket_set_blocking(socket.get(), FALSE);
    g_autoptr(GSocketAddress) address = g_unix_socket_address_new(path);
    g_autoptr(GError) error = nullptr;
    // On a non-blocking socket the connection may still be under way, which is no failure here.
    if (!g_socket_connect(socket.get(), address, nullptr, &error)
        && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PENDING))
        return nullptr;
    std::unique_ptr<SwayWindows> windows(new SwayWindows(std::move(socket), std::move(changed)));
    // Subscribing comes first, so that a change made while the first tree is on its way brings an
    // event and a new request. Should either call fail, the socket is closed without running
    // `changed`, since no outputs are known yet.
    windows->send(kSubscribe, R"(["window","workspace","output"])");
    windows->askTree();
    return windows;
}

SwayWindows::SwayWindows(GObjectPtr<GSocket> socket, std::function<void()> changed)
    : m_socket(std::move(socket))
    , m_changed(std::move(changed))
{
    m_source = g_socket_create_source(m_socket.get(), GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(m_source, G_SOURCE_FUNC(&SwayWindows::readable), this, nullptr);
    g_source_attach(m_source, nullptr);
}

SwayWindows::~SwayWindows()
{
    // The window that hears of changes is on its way out too: it is not told.
    shutDown();
}

// Afterwards covers() answers false for every output, so the owner is told, but only if outputs
// were known before.
void SwayWindows::close()
{
    if (shutDown())
        m_changed();
}

// A second call finds nothing left to release and returns false. The sources are destroyed before
// the socket they poll is closed.
bool SwayWindows::shutDown()
{
    for (GSource** source : { &m_source, &m_writeSource }) {
        if (*source) {
            g_source_destroy(*source);
            g_source_unref(*source);
            *source = nullptr;
        }
    }
    if (m_socket) {
        g_socket_close(m_socket.get(), nullptr);
        m_socket.reset();
    }
    m_in.clear();
    m_out.clear();
    const bool knewOutputs = !m_outputs.empty();
    m_outputs.clear();
    return knewOutputs;
}

bool SwayWindows::covers(const GdkRectangle& output) const
{
    // Matched by exact rectangle; an output that the last tree did not list counts as uncovered.
    for (const Output& known : m_outputs) {
        if (gdk_rectangle_equal(&known.area, &output))
            return known.covered;
    }
    return false;
}

void SwayWindows::send(unsigned type, const std::string& payload)
{
    // Both numbers go out in the machine's own byte order, as receive() reads them. The
    // subscription's 31 characters make a message of 14 + 31 = 45 bytes; a tree request is the
    // 14-byte header alone.
    const std::uint32_t header[2] = { static_cast<std::uint32_t>(payload.size()), type };
    m_out.append(kMagic, kMagicSize);
    m_out.append(reinterpret_cast<const char*>(header), sizeof(header));
    m_out += payload;
    if (!flush())
        close();
}

// True does not mean that all was sent: bytes may remain in m_out, which writable() sends later.
// False means a real error, on which both callers close the connection.
bool SwayWindows::flush()
{
    while (m_socket && !m_out.empty()) {
        g_autoptr(GError) error = nullptr;
        gssize sent = g_socket_send(m_socket.get(), m_out.data(), m_out.size(), nullptr, &error);
        if (sent < 0) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)
                && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PENDING))
                return false;
            // The rest goes once the socket takes more; requests are a few bytes, so this is rare.
            if (!m_writeSource) {
                m_writeSource = g_socket_create_source(m_socket.get(), G_IO_OUT, nullptr);
                g_source_set_callback(m_writeSource, G_SOURCE_FUNC(&SwayWindows::writable), this, nullptr);
                g_source_attach(m_writeSource, nullptr);
            }
            return true;
        }
        m_out.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

gboolean SwayWindows::writable(GSocket*, GIOCondition, gpointer data)
{
    auto* self = static_cast<SwayWindows*>(data);
    if (!self->flush()) {
        self->close();
        return G_SOURCE_REMOVE;
    }
    if (!self->m_out.empty())
        return G_SOURCE_CONTINUE;
    // The source is dropped once nothing is left to send, since a socket with room would wake the
    // main loop again and again. The null pointer lets flush() make a new one when needed.
    g_source_unref(self->m_writeSource);
    self->m_writeSource = nullptr;
    return G_SOURCE_REMOVE;
}

gboolean SwayWindows::readable(GSocket*, GIOCondition, gpointer data)
{
    auto* self = static_cast<SwayWindows*>(data);
    if (!self->receive()) {
        self->close();
        return G_SOURCE_REMOVE;
    }
    // The socket can be gone although receive() succeeded: handling a message may send a request,
    // and a failed send closes it.
    return self->m_socket ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Reads until the socket would block and handles each complete message on the way. False means the
// stream ended, failed or does not follow the format; the caller then closes, as there is no way
// to find the next message's start.
bool SwayWindows::receive()
{
    char chunk[65536];
    while (m_socket) {
        g_autoptr(GError) error = nullptr;
        gssize got = g_socket_receive(m_socket.get(), chunk, sizeof(chunk), nullptr, &error);
        if (got < 0) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
                return false;
            break;
        }
        if (got == 0)
            return false;
        m_in.append(chunk, static_cast<std::size_t>(got));
        while (m_in.size() >= kHeaderSize) {
            if (m_in.compare(0, kMagicSize, kMagic) != 0)
                return false;
            std::uint32_t header[2];
            // Copied rather than cast, since offset 6 is not aligned for a 32-bit number.
            std::memcpy(header, m_in.data() + kMagicSize, sizeof(header));
            if (header[0] > kLargestMessage)
                return false;
            // The part received so far waits in m_in: a payload of 100000 bytes needs 100014 in
            // all, more than one chunk of 65536.
            if (m_in.size() < kHeaderSize + header[0])
                break;
            std::string payload = m_in.substr(kHeaderSize, header[0]);
            // The message is taken out before it is handled, because handle() can end in
            // shutDown(), which clears m_in.
            m_in.erase(0, kHeaderSize + header[0]);
            handle(header[1], payload);
            if (!m_socket)
                return true;
        }
    }
    return true;
}

void SwayWindows::handle(unsigned type, const std::string& payload)
{
    if (type & kEvent) {
        // A window's new title, mark or urgency moves nothing; a terminal retitles itself often.
        if (type == kWindowEvent && changeMovesNothing(payload))
            return;
        // One tree request is under way at a time. Five events during it set the same flag and
        // cost one more request, not five.
        if (m_treeAsked)
            m_treeStale = true;
        else
            askTree();
        return;
    }
    // Other replies, such as the one to the subscription, are dropped here.
    if (type != kGetTree)
        return;
    m_treeAsked = false;
    std::vector<Output> outputs = swayOutputsFromTree(payload);
    bool changed = outputs.size() != m_outputs.size();
    for (std::size_t i = 0; !changed && i < outputs.size(); ++i)
        changed = outputs[i].covered != m_outputs[i].covered
            || !gdk_rectangle_equal(&outputs[i].area, &m_outputs[i].area);
    m_outputs = std::move(outputs);
    // An event came after the request, so this tree may already be out of date. Its outputs are
    // used meanwhile, and another is asked for.
    if (m_treeStale) {
        m_treeStale = false;
        askTree();
    }
    if (changed)
        m_changed();
}

void SwayWindows::askTree()
{
    m_treeAsked = true;
    send(kGetTree, "");
}

} // namespace vesko::platform::gtk
