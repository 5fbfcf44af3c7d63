// The globals grab binds on Qt's own Wayland connection, for surfaces that must belong to the
// same client as Qt's windows. They live on an event queue of grab's own, so Qt never
// dispatches their events and grab never dispatches Qt's.
#pragma once

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_subcompositor;
struct wp_viewporter;

namespace wayland {

class QtConnectionGlobals {
  public:
    // Bound once, on first use; nothing when Qt does not run on Wayland or a global is missing.
    static QtConnectionGlobals* instance();
    QtConnectionGlobals(const QtConnectionGlobals&) = delete;
    QtConnectionGlobals& operator=(const QtConnectionGlobals&) = delete;

    wl_display* display() const { return display_; }
    wl_event_queue* queue() const { return queue_; }
    wl_compositor* compositor() const { return compositor_; }
    wl_subcompositor* subcompositor() const { return subcompositor_; }
    wp_viewporter* viewporter() const { return viewporter_; }
    wl_shm* shm() const { return shm_; }

    // Handles the events of grab's queue that have arrived, without waiting.
    void dispatchPending();

    // Registry callback.
    void globalAdded(void* registry, unsigned name, const char* interface, unsigned version);

  private:
    explicit QtConnectionGlobals(wl_display* display);
    bool complete() const { return compositor_ && subcompositor_ && viewporter_ && shm_; }

    wl_display* display_ = nullptr;
    wl_event_queue* queue_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_subcompositor* subcompositor_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    wl_shm* shm_ = nullptr;
};

}  // namespace wayland
