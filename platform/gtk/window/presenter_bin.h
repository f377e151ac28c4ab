// A container whose child is shown by a presenter of its own rather than painted by GTK into the
// window: each time part of the child is invalidated, the bin takes that part out of what GTK
// would paint and, in the window's next paint phase, hands it to the presenter, which paints
// the child where it shows it. The window that holds the bin is then painted only when it
// changes itself.
//
// Where no presenter is set, or the presenter cannot show a frame, GTK paints the child as in
// any container.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <functional>

namespace vesko::platform::gtk {

struct BinPresenter {
    // Shows the child, `width` x `height` points at `scale` pixels a point, of which `damage`
    // changed (it may be empty: see presenterBinShowAgain), painting it with presenterBinPaint;
    // false where it could not.
    std::function<bool(int width, int height, int scale, const cairo_region_t* damage)> show;
    // The bin is being unmapped: what the presenter shows must go with it.
    std::function<void()> hide;
};

GtkWidget* presenterBinNew();
// Main thread; an empty presenter lets GTK paint the child again.
void presenterBinSetPresenter(GtkWidget* bin, BinPresenter presenter);
// Calls the presenter in the window's next paint phase, whether or not anything changed: for a
// presenter that could not show all it was given at once.
void presenterBinShowAgain(GtkWidget* bin);
// Paints the child, as it is now, into `cr`, in points from the bin's corner; what `cr` does not
// clip is painted over, and so must be cleared first.
void presenterBinPaint(GtkWidget* bin, cairo_t* cr);

} // namespace vesko::platform::gtk
