/*
 * Judges a snapshot of the window stack by arithmetic alone, without asking the X server.
 * judgeStack() first looks for a desktop-icons window, which it can do before the wallpaper is in
 * the stack, then works out from the wallpaper's on-screen shape whether any of it shows and
 * whether its neighbours suit its place.
 */
#include "platform/gtk/x11/x11_judgement.h"

namespace vesko::platform::gtk {

namespace {
    long area(const cairo_rectangle_int_t& r)
    {
        // Widened before the multiplication, which then runs in long, not int.
        return static_cast<long>(r.width) * r.height;
    }

    long overlap(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b)
    {
        cairo_rectangle_int_t shared;
        return gdk_rectangle_intersect(&a, &b, &shared) ? area(shared) : 0;
    }
} // namespace

cairo_rectangle_int_t withoutShadow(cairo_rectangle_int_t area, int left, int right, int top, int bottom)
{
    // Margins that are negative or would leave nothing are ignored. An area of 820 by 640 at (100,
    // 50) with margins 10, 10, 5 and 15 becomes 800 by 620 at (110, 55).
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || left + right >= area.width
        || top + bottom >= area.height)
        return area;
    return { area.x + left, area.y + top, area.width - left - right, area.height - top - bottom };
}

X11Survey judgeStack(const X11Stack& stack, cairo_rectangle_int_t screen, X11Place place, bool managed)
{
    X11Survey survey;
    // Without a window in the stack the whole screen stands in; with one wholly off the screen, an
    // empty rectangle does.
    cairo_rectangle_int_t own = screen;
    if (stack.self && !gdk_rectangle_intersect(&*stack.self, &screen, &own))
        own = {};
    for (const std::vector<X11Shown>* part : { &stack.below, &stack.above }) {
        for (const X11Shown& shown : *part) {
            // Strictly more than half, by one window alone: on 1920 by 1080, one of 960 by 1080
            // doubles to exactly 2073600 and does not count. An empty `own` compares 0 with 0, so
            // nothing counts.
            if (shown.role == X11Role::desktop && 2 * overlap(shown.area, own) > area(own))
                survey.desktopIcons = true;
        }
    }
    if (!stack.self)
        return survey;
    // What of the wallpaper the screen could show: its shape on the screen.
    cairo_region_t* shape = cairo_region_create_rectangle(&own);
    for (const cairo_rectangle_int_t& hole : stack.cut)
        cairo_region_subtract_rectangle(shape, &hole);
    auto overlapsShape = [shape](const cairo_rectangle_int_t& other) {
        return cairo_region_contains_rectangle(shape, &other) != CAIRO_REGION_OVERLAP_OUT;
    };
    // A copy, because belowPanels still needs the shape without these cuts.
    cairo_region_t* seen = cairo_region_copy(shape);
    for (const X11Shown& above : stack.above)
        cairo_region_subtract_rectangle(seen, &above.area);
    survey.visible = !cairo_region_is_empty(seen);
    cairo_region_destroy(seen);

    switch (place) {
    case X11Place::bottom:
        // Below a managed window lie only the others of its desktop layer.
        for (const X11Shown& shown : stack.below)
            survey.misplaced = survey.misplaced || !managed || shown.role == X11Role::desktop;
        break;
    case X11Place::aboveDesktopIcons:
        for (const X11Shown& shown : stack.below)
            survey.misplaced = survey.misplaced || shown.role != X11Role::desktop;
        for (const X11Shown& shown : stack.above)
            survey.misplaced = survey.misplaced || shown.role == X11Role::desktop;
        break;
    case X11Place::belowPanels:
        // A panel below it is covered unless its area is cut out of the shape.
        for (const X11Shown& below : stack.below)
            survey.misplaced = survey.misplaced
                || (below.managed && below.role == X11Role::dock && overlapsShape(below.area));
        // From above, only managed windows of role other misplace it; docks and unmanaged windows
        // may lie there.
        for (const X11Shown& above : stack.above)
            survey.misplaced = survey.misplaced || (above.managed && above.role == X11Role::other);
        break;
    }
    cairo_region_destroy(shape);
    return survey;
}

} // namespace vesko::platform::gtk
