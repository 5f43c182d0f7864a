// Owning handles for GLib objects, errors and other C handles, so that no bare
// unref appears outside this header.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "fw/errors.hpp"
#include "fw/result.hpp"

namespace fw {

/// A reference-counted GObject pointer: adopts a full reference, refs on copy.
template <class T>
class gptr {
public:
    gptr() = default;
    static gptr adopt(T* p) { gptr g; g.p_ = p; return g; }
    static gptr ref(T* p) { gptr g; g.p_ = p ? static_cast<T*>(g_object_ref(p)) : nullptr; return g; }

    gptr(const gptr& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
    gptr(gptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    gptr& operator=(gptr o) noexcept { std::swap(p_, o.p_); return *this; }
    ~gptr() { reset(); }

    void reset() { if (p_) g_object_unref(std::exchange(p_, nullptr)); }
    T* get() const { return p_; }
    T* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

/// Frees a C handle with `Free` (g_bytes_unref, curl_easy_cleanup, ...).
template <auto Free>
struct free_with {
    template <class T>
    void operator()(T* p) const noexcept {
        if (p) Free(p);
    }
};

/// One owning handle for any C object that has a free function.
template <class T, auto Free>
using handle = std::unique_ptr<T, free_with<Free>>;

using gerror_ptr = handle<GError, g_error_free>;
using gchar_ptr = handle<char, g_free>;
using gstrv_ptr = handle<char*, g_strfreev>;
using gbytes_ptr = handle<GBytes, g_bytes_unref>;
using gvariant_ptr = handle<GVariant, g_variant_unref>;
using guri_ptr = handle<GUri, g_uri_unref>;
using glist_ptr = handle<GList, g_list_free>;
using gmain_loop_ptr = handle<GMainLoop, g_main_loop_unref>;

inline void g_source_end(GSource* s) {
    g_source_destroy(s);
    g_source_unref(s);
}
/// An attached source (a timeout, say) that is removed with its owner.
using gsource_ptr = handle<GSource, g_source_end>;


/// Runs `fn` once on the main loop; safe to call from any thread.
template <class Fn>
void post_to_main(Fn&& fn) {
    using F = std::decay_t<Fn>;
    auto* heap = new F(std::forward<Fn>(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<F*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<F*>(data); });
}

/// A signal connection that disconnects itself when its owner goes away.
class signal_conn {
public:
    signal_conn() = default;
    signal_conn(gpointer instance, gulong id) : inst_(instance), id_(id) {
        if (inst_) g_object_weak_ref(G_OBJECT(inst_), &signal_conn::gone, this);
    }
    signal_conn(const signal_conn&) = delete;
    signal_conn& operator=(const signal_conn&) = delete;
    signal_conn(signal_conn&& o) noexcept { take(o); }
    signal_conn& operator=(signal_conn&& o) noexcept {
        if (this != &o) {
            disconnect();
            take(o);
        }
        return *this;
    }
    ~signal_conn() { disconnect(); }
    void disconnect() {
        if (inst_) {
            g_object_weak_unref(G_OBJECT(inst_), &signal_conn::gone, this);
            if (id_) g_signal_handler_disconnect(inst_, id_);
        }
        inst_ = nullptr;
        id_ = 0;
    }
    /// Leaves the handler to the instance: it stays connected until the
    /// instance is finalised, and its data is freed then.
    void release() {
        if (inst_) g_object_weak_unref(G_OBJECT(inst_), &signal_conn::gone, this);
        inst_ = nullptr;
        id_ = 0;
    }
    explicit operator bool() const { return inst_ && id_; }

private:
    void take(signal_conn& o) noexcept {
        inst_ = std::exchange(o.inst_, nullptr);
        id_ = std::exchange(o.id_, 0);
        if (inst_) {
            g_object_weak_unref(G_OBJECT(inst_), &signal_conn::gone, &o);
            g_object_weak_ref(G_OBJECT(inst_), &signal_conn::gone, this);
        }
    }
    static void gone(gpointer self, GObject*) { static_cast<signal_conn*>(self)->inst_ = nullptr; }
    gpointer inst_ = nullptr;
    gulong id_ = 0;
};

namespace detail {

// The parameters of a handler: a plain function or a lambda that is not generic.
template <class F>
struct handler_of : handler_of<decltype(&F::operator())> {};
template <class R, class... A>
struct handler_of<R (*)(A...)> {
    template <class F>
    static R call(A... a, gpointer data) { return (*static_cast<F*>(data))(a...); }
};
template <class C, class R, class... A>
struct handler_of<R (C::*)(A...)> : handler_of<R (*)(A...)> {};
template <class C, class R, class... A>
struct handler_of<R (C::*)(A...) const> : handler_of<R (*)(A...)> {};
template <class R, class... A>
struct handler_of<R (*)(A...) noexcept> : handler_of<R (*)(A...)> {};
template <class C, class R, class... A>
struct handler_of<R (C::*)(A...) noexcept> : handler_of<R (*)(A...)> {};
template <class C, class R, class... A>
struct handler_of<R (C::*)(A...) const noexcept> : handler_of<R (*)(A...)> {};

}  // namespace detail

/// Connects `fn` to `signal` of `instance`. `fn` takes the signal's own
/// parameters (the instance first, no user data) and is owned by the handler:
/// freed when the connection is disconnected or the instance finalised,
/// whether or not the signal ever fired, so what it holds is never leaked.
/// The returned connection disconnects when it goes; release() it to leave
/// the handler to the instance. On the instance's thread.
template <class Instance, class Fn>
[[nodiscard]] signal_conn connect(Instance* instance, const char* signal, Fn&& fn) {
    using F = std::decay_t<Fn>;
    auto* held = new F(std::forward<Fn>(fn));
    gulong id = g_signal_connect_data(
        instance, signal, reinterpret_cast<GCallback>(&detail::handler_of<F>::template call<F>), held,
        [](gpointer data, GClosure*) { delete static_cast<F*>(data); }, G_CONNECT_DEFAULT);
    // GLib has said why a signal is unknown; the handler was never kept.
    if (!id) {
        delete held;
        return {};
    }
    return signal_conn(instance, id);
}

}  // namespace fw
