/*
 * Defines a GtkBin subclass with a GdkWindow of its own, whose invalidate handler sees what
 * changes in the child. The handler moves the invalidated region into `damage` and asks the frame
 * clock for a paint phase, in which `paint` gives the gathered region to the presenter, or back to
 * GDK if show answers false. The clock is held from realize to unrealize, and a null clock means
 * that no phase can be asked for. Whatever ends a showing goes through stopPresenting, which hides
 * the presenter and has GTK repaint the bin.
 */
#include "platform/gtk/window/presenter_bin.h"

namespace vesko::platform::gtk {

namespace {
    struct PresenterBin {
        GtkBin parent;
        // Owned, and made in instanceInit, so code tests the functions inside it and not the
        // pointer.
        BinPresenter* presenter;
        // What of the child was invalidated since it was last shown, in points.
        cairo_region_t* damage;
        GdkFrameClock* clock;
        gulong paintHandler;
        // Whether the presenter shows the child.
        gboolean presented;
        // Set while the bin hands an invalidation to GTK after all.
        gboolean passing;
        // Whether the presenter asked to be called in the next paint phase.
        gboolean again;
    };

    struct PresenterBinClass {
        GtkBinClass parent;
    };

    GType presenterBinType();

    PresenterBin* asBin(gpointer widget)
    {
        return G_TYPE_CHECK_INSTANCE_CAST(widget, presenterBinType(), PresenterBin);
    }

    gpointer parentClass = nullptr;

    GtkWidgetClass* parentWidgetClass()
    {
        return GTK_WIDGET_CLASS(parentClass);
    }

    // Puts an empty region in place of the old one, because `invalidated` and `paint` use `damage`
    // without a null test.
    void forgetDamage(PresenterBin* bin)
    {
        cairo_region_destroy(bin->damage);
        bin->damage = cairo_region_create();
    }

    // GTK paints `region` of the child after all.
    void passToGtk(PresenterBin* bin, const cairo_region_t* region)
    {
        GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(bin));
        if (!window)
            return;
        // GDK calls `invalidated` from within gdk_window_invalidate_region; without this flag the
        // region would be gathered again and GTK would not paint it.
        bin->passing = TRUE;
        gdk_window_invalidate_region(window, region, TRUE);
        bin->passing = FALSE;
    }

    // Clears `presented` before calling hide, so a repeated call, as when unrealize follows unmap,
    // just empties the damage. The gathered damage can go because a bin that was presented is
    // invalidated whole.
    void stopPresenting(PresenterBin* bin)
    {
        forgetDamage(bin);
        if (!bin->presented)
            return;
        bin->presented = FALSE;
        if (bin->presenter->hide)
            bin->presenter->hide();
        GtkAllocation allocation;
        gtk_widget_get_allocation(GTK_WIDGET(bin), &allocation);
        // In the bin's own window, so the corner is 0, 0 and not the allocation's x and y.
        const cairo_rectangle_int_t whole = { 0, 0, allocation.width, allocation.height };
        cairo_region_t* all = cairo_region_create_rectangle(&whole);
        passToGtk(bin, all);
        cairo_region_destroy(all);
    }

    // Called by GDK before it adds `region`, in the bin's window, to what it paints next.
    void invalidated(GdkWindow* window, cairo_region_t* region)
    {
        gpointer widget = nullptr;
        gdk_window_get_user_data(window, &widget);
        if (!widget)
            return;
        PresenterBin* bin = asBin(widget);
        // Returning here leaves `region` untouched, and GDK paints it as usual.
        if (bin->passing || !bin->presenter->show || !bin->clock || !gtk_widget_get_mapped(GTK_WIDGET(bin)))
            return;
        cairo_region_union(bin->damage, region);
        // Empties the region in place, which leaves GDK nothing to paint for it; the union must
        // come first or the damage would be lost.
        cairo_region_subtract(region, region);
        // GDK has no region left that would make it schedule a frame, so the phase is asked for
        // here.
        gdk_frame_clock_request_phase(bin->clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    }

    // The window's paint phase, in which GDK also paints what is still GTK's to paint.
    void paint(GdkFrameClock*, gpointer data)
    {
        PresenterBin* bin = asBin(data);
        if ((cairo_region_is_empty(bin->damage) && !bin->again) || !bin->presenter->show)
            return;
        // Cleared before show runs, so a request made from inside show by a bin already presented
        // stays for a later phase.
        bin->again = FALSE;
        GtkWidget* widget = GTK_WIDGET(bin);
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        cairo_region_t* damage = bin->damage;
        // A fresh region collects what is invalidated while show runs, and stopPresenting can
        // replace it without touching the local `damage`.
        bin->damage = cairo_region_create();
        if (bin->presenter->show(
                allocation.width, allocation.height, gtk_widget_get_scale_factor(widget), damage)) {
            bin->presented = TRUE;
        } else if (bin->presented) {
            // GTK has not painted what changed while the presenter was showing, so the whole bin
            // is invalidated, not just this damage.
            stopPresenting(bin);
        } else {
            // With nothing presented before, GTK's own picture is out of date in the damaged part
            // alone.
            passToGtk(bin, damage);
        }
        // The region is freed whatever show answered, so a presenter that needs it later must copy
        // it.
        cairo_region_destroy(damage);
    }

    void realize(GtkWidget* widget)
    {
        PresenterBin* bin = asBin(widget);
        gtk_widget_set_realized(widget, TRUE);
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        GdkWindowAttr attributes = {};
        attributes.x = allocation.x;
        attributes.y = allocation.y;
        attributes.width = allocation.width;
        attributes.height = allocation.height;
        attributes.window_type = GDK_WINDOW_CHILD;
        attributes.wclass = GDK_INPUT_OUTPUT;
        attributes.visual = gtk_widget_get_visual(widget);
        attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
        GdkWindow* window = gdk_window_new(
            gtk_widget_get_parent_window(widget), &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
        gtk_widget_set_window(widget, window);
        // Makes the widget the window's user data, which `invalidated` reads back to find the bin.
        gtk_widget_register_window(widget, window);
        gdk_window_set_invalidate_handler(window, invalidated);
        // gdk_window_get_frame_clock returns a borrowed pointer; the reference taken here is
        // dropped in unrealize.
        bin->clock = GDK_FRAME_CLOCK(g_object_ref(gdk_window_get_frame_clock(window)));
        // The signal holds `bin` without a reference, so unrealize has to disconnect it.
        bin->paintHandler = g_signal_connect(bin->clock, "paint", G_CALLBACK(paint), bin);
    }

    // Runs in reverse of realize: stopPresenting and the handler reset need the window, which the
    // parent's unrealize destroys, so that call comes last.
    void unrealize(GtkWidget* widget)
    {
        PresenterBin* bin = asBin(widget);
        stopPresenting(bin);
        gdk_window_set_invalidate_handler(gtk_widget_get_window(widget), nullptr);
        g_signal_handler_disconnect(bin->clock, bin->paintHandler);
        g_clear_object(&bin->clock);
        parentWidgetClass()->unrealize(widget);
    }

    void unmap(GtkWidget* widget)
    {
        stopPresenting(asBin(widget));
        parentWidgetClass()->unmap(widget);
    }

    void sizeAllocate(GtkWidget* widget, GtkAllocation* allocation)
    {
        gtk_widget_set_allocation(widget, allocation);
        // Before realize there is no window to move; realize creates it from the allocation stored
        // above.
        if (gtk_widget_get_realized(widget))
            gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y,
                allocation->width, allocation->height);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child && gtk_widget_get_visible(child)) {
            // The child is placed in the bin's window: an allocation of 300 x 200 at 20, 10 moves
            // the window to 20, 10 and gives the child 0, 0, 300, 200.
            GtkAllocation inside = { 0, 0, allocation->width, allocation->height };
            gtk_widget_size_allocate(child, &inside);
        }
    }

    // Frees the bin's own members before chaining up, since the instance must not be used after
    // the parent's finalize.
    void finalize(GObject* object)
    {
        PresenterBin* bin = asBin(object);
        delete bin->presenter;
        cairo_region_destroy(bin->damage);
        G_OBJECT_CLASS(parentClass)->finalize(object);
    }

    void classInit(gpointer klass, gpointer)
    {
        parentClass = g_type_class_peek_parent(klass);
        G_OBJECT_CLASS(klass)->finalize = finalize;
        GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
        widget->realize = realize;
        widget->unrealize = unrealize;
        widget->unmap = unmap;
        widget->size_allocate = sizeAllocate;
    }

    void instanceInit(GTypeInstance* instance, gpointer)
    {
        PresenterBin* bin = asBin(instance);
        // Tells GTK that the widget has its own window, which realize must then create.
        gtk_widget_set_has_window(GTK_WIDGET(bin), TRUE);
        // GObject allocates the instance without running C++ constructors, so the std::function
        // members live in an object made with new.
        bin->presenter = new BinPresenter;
        bin->damage = cairo_region_create();
        bin->clock = nullptr;
        bin->paintHandler = 0;
        bin->presented = FALSE;
        bin->passing = FALSE;
        bin->again = FALSE;
    }

    GType presenterBinType()
    {
        // The static's initializer runs once, even with several threads, so the type name is
        // registered a single time.
        static const GType type = [] {
            const GTypeInfo info = {
                .class_size = sizeof(PresenterBinClass),
                .base_init = nullptr,
                .base_finalize = nullptr,
                .class_init = classInit,
                .class_finalize = nullptr,
                .class_data = nullptr,
                .instance_size = sizeof(PresenterBin),
                .n_preallocs = 0,
                .instance_init = instanceInit,
                .value_table = nullptr,
            };
            return g_type_register_static(GTK_TYPE_BIN, "VeskoPresenterBin", &info, GTypeFlags(0));
        }();
        return type;
    }
} // namespace

GtkWidget* presenterBinNew()
{
    return GTK_WIDGET(g_object_new(presenterBinType(), nullptr));
}

void presenterBinSetPresenter(GtkWidget* widget, BinPresenter presenter)
{
    PresenterBin* bin = asBin(widget);
    // Must precede the assignment, so that the hide called is that of the presenter being
    // replaced.
    stopPresenting(bin);
    *bin->presenter = std::move(presenter);
}

void presenterBinShowAgain(GtkWidget* widget)
{
    PresenterBin* bin = asBin(widget);
    if (!bin->clock || !bin->presented)
        return;
    // Lets `paint` go on although the damage may be empty.
    bin->again = TRUE;
    gdk_frame_clock_request_phase(bin->clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

// Leaves `cr` untouched when there is no child or it is not both visible and mapped.
void presenterBinPaint(GtkWidget* widget, cairo_t* cr)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (child && gtk_widget_is_drawable(child))
        gtk_widget_draw(child, cr);
}

} // namespace vesko::platform::gtk
