#include "WebViewChild.h"

#if defined(__linux__)
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zu
{

void useWebViewChildSetup() {}

#if defined(__linux__) && defined(__GLIBC__)
namespace
{
    // GLib and GTK as JUCE's child loads them, looked up by name: this code links neither.
    using SourceFunction = int (*) (void*);
    using DrawHandler = int (*) (void* widget, void* cairo, void* data);

    template <typename Function> Function lookUp (void* library, const char* name)
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    // Counts the web view's paints into a file for the benchmark, with the pixels they covered (the
    // bounds of each paint's clip) and the view's own size: "frames pixels viewPixels".
    struct FrameCounter
    {
        int file = -1;
        unsigned long frames = 0;
        double pixels = 0;
        int attempts = 0;
        void (*clipExtents) (void*, double*, double*, double*, double*) = nullptr;
        int (*width) (void*) = nullptr;
        int (*height) (void*) = nullptr;
    };

    FrameCounter counter;

    void writeFrames (double viewPixels)
    {
        char text[80]; // fixed width, so that each write covers the last
        const int length =
            std::snprintf (text, sizeof (text), "%20lu %20.0f %12.0f\n", counter.frames, counter.pixels, viewPixels);
        if (length > 0)
        {
            [[maybe_unused]] const auto written = pwrite (counter.file, text, (size_t) length, 0);
        }
    }

    int countFrame (void* view, void* cairo, void*)
    {
        ++counter.frames;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (counter.clipExtents != nullptr)
            counter.clipExtents (cairo, &x0, &y0, &x1, &y1);
        counter.pixels += (x1 - x0) * (y1 - y0);
        const double viewPixels = counter.width != nullptr && counter.height != nullptr
                                      ? (double) counter.width (view) * counter.height (view)
                                      : 0;
        writeFrames (viewPixels);
        return 0; // let the view paint as it would
    }

    // Depth-first through the containers below a widget, for JUCE's WebKitWebView.
    void* findWebView (void* gtk, void* widget, unsigned long viewType, unsigned long containerType)
    {
        auto isA = lookUp<int (*) (void*, unsigned long)> (gtk, "g_type_check_instance_is_a");
        auto children = lookUp<void* (*) (void*)> (gtk, "gtk_container_get_children");
        auto length = lookUp<unsigned (*) (void*)> (gtk, "g_list_length");
        auto nth = lookUp<void* (*) (void*, unsigned)> (gtk, "g_list_nth_data");
        auto freeList = lookUp<void (*) (void*)> (gtk, "g_list_free");
        if (isA == nullptr || children == nullptr || length == nullptr || nth == nullptr || freeList == nullptr)
            return nullptr;

        if (isA (widget, viewType))
            return widget;
        if (! isA (widget, containerType))
            return nullptr;

        void* found = nullptr;
        auto* list = children (widget);
        for (unsigned i = 0, n = length (list); i < n && found == nullptr; ++i)
            found = findWebView (gtk, nth (list, i), viewType, containerType);
        freeList (list);
        return found;
    }

    // The page is one local document that never navigates: WebKit's smallest cache model (no
    // memory or disk cache for documents seen before) and no cache of pages to go back to.
    void configureView (void* webkit, void* view)
    {
        auto context = lookUp<void* (*) (void*)> (webkit, "webkit_web_view_get_context");
        auto cacheModel = lookUp<void (*) (void*, int)> (webkit, "webkit_web_context_set_cache_model");
        auto settings = lookUp<void* (*) (void*)> (webkit, "webkit_web_view_get_settings");
        auto pageCache = lookUp<void (*) (void*, int)> (webkit, "webkit_settings_set_enable_page_cache");
        constexpr int documentViewer = 0; // WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
        if (context != nullptr && cacheModel != nullptr)
            if (auto* c = context (view); c != nullptr)
                cacheModel (c, documentViewer);
        if (settings != nullptr && pageCache != nullptr)
            if (auto* s = settings (view); s != nullptr)
                pageCache (s, 0);
    }

    // Runs from the child's main loop, once JUCE made its view: sets it up and, for the benchmark,
    // connects the counter to its paints.
    int attachToView (void*)
    {
        constexpr int maximumAttempts = 200; // ten seconds at the timer's pace
        auto* gtk = dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
        auto* webkit = dlopen ("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (webkit == nullptr)
            webkit = dlopen ("libwebkit2gtk-4.0.so.37", RTLD_NOW | RTLD_NOLOAD);

        auto toplevels = lookUp<void* (*) ()> (gtk, "gtk_window_list_toplevels");
        auto viewType = lookUp<unsigned long (*)()> (webkit, "webkit_web_view_get_type");
        auto containerType = lookUp<unsigned long (*)()> (gtk, "gtk_container_get_type");
        auto length = lookUp<unsigned (*) (void*)> (gtk, "g_list_length");
        auto nth = lookUp<void* (*) (void*, unsigned)> (gtk, "g_list_nth_data");
        auto freeList = lookUp<void (*) (void*)> (gtk, "g_list_free");
        auto connect = lookUp<unsigned long (*) (void*, const char*, DrawHandler, void*, void*, int)> (
            gtk, "g_signal_connect_data");

        void* view = nullptr;
        if (toplevels != nullptr && viewType != nullptr && containerType != nullptr && length != nullptr &&
            nth != nullptr && freeList != nullptr && connect != nullptr)
        {
            auto* list = toplevels();
            for (unsigned i = 0, n = length (list); i < n && view == nullptr; ++i)
                view = findWebView (gtk, nth (list, i), viewType(), containerType());
            freeList (list);
        }

        if (view != nullptr)
            configureView (webkit, view);
        if (view != nullptr && counter.file >= 0)
        {
            counter.clipExtents =
                lookUp<void (*) (void*, double*, double*, double*, double*)> (gtk, "cairo_clip_extents");
            counter.width = lookUp<int (*) (void*)> (gtk, "gtk_widget_get_allocated_width");
            counter.height = lookUp<int (*) (void*)> (gtk, "gtk_widget_get_allocated_height");
            constexpr int connectAfter = 1; // G_CONNECT_AFTER: counted once the view has painted
            connect (view, "draw", countFrame, nullptr, nullptr, connectAfter);
        }
        if (gtk != nullptr)
            dlclose (gtk);
        if (webkit != nullptr)
            dlclose (webkit);
        return view == nullptr && ++counter.attempts < maximumAttempts; // true: try again
    }

    void startFrameCounter (const char* path)
    {
        counter.file = open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (counter.file >= 0)
            writeFrames (0);
    }

    void startViewSetUp()
    {
        // Loads GLib early; GTK later takes this same copy.
        auto* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW);
        auto timeout = lookUp<unsigned (*) (unsigned, SourceFunction, void*)> (glib, "g_timeout_add");
        constexpr unsigned retryMs = 50;
        if (timeout != nullptr)
            timeout (retryMs, attachToView, nullptr);
    }

    // JUCE starts the child with fork and exec, so it holds every descriptor of its parent that is
    // not marked close-on-exec: a JACK or ALSA connection, the host's own pipes and sockets. Held
    // here, a dead parent's JACK client never closes and the server stalls; and WebKit's processes
    // inherit the same again. Only the standard three and the child's two pipes stay, and those two
    // close in WebKit's processes.
    void closeInheritedDescriptors (int first, int second)
    {
        const unsigned keep[] = { (unsigned) std::min (first, second), (unsigned) std::max (first, second) };
        unsigned from = STDERR_FILENO + 1;
        bool closedAll = true;
        for (const auto k : keep)
        {
            if (k > from)
                closedAll = close_range (from, k - 1, 0) == 0 && closedAll;
            from = std::max (from, k + 1);
        }
        closedAll = close_range (from, UINT_MAX, 0) == 0 && closedAll;

        if (! closedAll) // a kernel before 5.9: one by one, as far as this process may open
        {
            rlimit limit{};
            const auto highest = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                     ? (int) std::min<rlim_t> (limit.rlim_cur, INT_MAX)
                                     : 65536;
            for (int fd = STDERR_FILENO + 1; fd < highest; ++fd)
                if (fd != first && fd != second)
                    close (fd);
        }
        for (const int fd : { first, second })
            fcntl (fd, F_SETFD, fcntl (fd, F_GETFD) | FD_CLOEXEC);
    }

    struct ParentWatch
    {
        int pipe = -1; // the end the child reads its commands from; its writer is the parent
        pid_t parent = 0;
    };

    ParentWatch parentWatch;

    // The child's own loop never notices its parent's end (JUCE's reader spins on the closed pipe),
    // so this thread ends the process as soon as the parent is gone, by whatever signal: its pipe
    // hangs up, or the process is handed to another parent. The web view has nothing to save.
    void* watchParent (void*)
    {
        constexpr int checkMs = 200; // the hang-up wakes it at once; this only bounds the fallback
        for (;;)
        {
            pollfd hangUp{ parentWatch.pipe, 0, 0 }; // no events asked: only POLLHUP, POLLERR, POLLNVAL
            const int ready = poll (&hangUp, 1, checkMs);
            if ((ready > 0 && hangUp.revents != 0) || getppid() != parentWatch.parent)
                _exit (0);
        }
        return nullptr;
    }

    void startParentWatch (int pipe)
    {
        parentWatch = { pipe, getppid() };
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        pthread_create (&thread, &attributes, watchParent, nullptr);
        pthread_attr_destroy (&attributes);
    }

    // glibc hands each loaded object's initialisers the program's arguments, in executables and in
    // libraries loaded later alike.
    [[gnu::constructor]] void setUpWebViewChild (int argc, char** argv, char**)
    {
        // JUCE's child arguments: the flag, then the descriptor the child reads and the one it writes.
        int flag = 0;
        for (int i = 1; i < argc && argv != nullptr && flag == 0; ++i)
            if (argv[i] != nullptr && std::strcmp (argv[i], "--juce-gtkwebkitfork-child") == 0)
                flag = i;
        if (flag == 0)
            return;

        if (flag + 2 < argc && argv[flag + 1] != nullptr && argv[flag + 2] != nullptr)
        {
            const int commands = std::atoi (argv[flag + 1]), replies = std::atoi (argv[flag + 2]);
            if (commands > STDERR_FILENO && replies > STDERR_FILENO)
            {
                closeInheritedDescriptors (commands, replies);
                startParentWatch (commands);
            }
        }

        // GTK paints the web view's changed part into an image of its own and sends that to the X
        // server once, instead of building it in a server-side pixmap that the server then copies
        // to the window: one copy of every frame fewer for the server (halves its share while the
        // face moves, bench/editor-load), the same pixels. A value the user set is kept.
        setenv ("GDK_RENDERING", "image", 0);

        if (const char* path = std::getenv ("ZU_WEBVIEW_FRAMES"); path != nullptr && *path != '\0')
            startFrameCounter (path);
        startViewSetUp();
    }
} // namespace
#endif

} // namespace zu
