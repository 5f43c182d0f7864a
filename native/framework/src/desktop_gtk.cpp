// The desktop's light or dark preference, followed for the life of the
// process: from the settings portal when one answers, else from GNOME's
// interface settings.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>

#include "fw/gobject.hpp"
#include "private/desktop.hpp"

namespace fw {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_iface = "org.freedesktop.portal.Settings";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
void apply(guint32 scheme) {
    // Only prefer-dark (1) sets the flag; prefer-light and no preference both clear it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
}

// Read answers v(v(u)) on older portals, v(u) from ReadOne.
// Takes ownership of `value`.
bool scheme_of(GVariant* value, guint32* out) {
    gvariant_ptr v(value);
    while (v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) v.reset(g_variant_get_variant(v.get()));
    bool ok = v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32);
    if (ok) *out = g_variant_get_uint32(v.get());
    return ok;
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer) {
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // &s borrows the strings from params, while the v value is a new reference that scheme_of
    // takes over and releases.
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    guint32 scheme = 0;
    bool ours = g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0;
    // scheme_of is evaluated first, so value is released even when the signal is about another
    // setting.
    if (scheme_of(value, &scheme) && ours) apply(scheme);
}

}  // namespace

// The fallback when there is no bus or no portal answers. It returns quietly when the schema or
// its color-scheme key is absent, and settings_ keeps it from connecting twice.
void color_scheme_follower::follow_gsettings() {
    auto* source = g_settings_schema_source_get_default();
    handle<GSettingsSchema, g_settings_schema_unref> schema(
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr);
    if (!schema || !g_settings_schema_has_key(schema.get(), "color-scheme")) return;
    if (settings_) return;
    settings_ = gptr<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
    auto update = [](GSettings* s, const char*) {
        gchar_ptr value(g_settings_get_string(s, "color-scheme"));
        // Maps GNOME's string onto the portal's numbers: "prefer-dark" is 1, "prefer-light" is 2,
        // and anything else is 0.
        apply(g_strcmp0(value.get(), "prefer-dark") == 0 ? 1 : g_strcmp0(value.get(), "prefer-light") == 0 ? 2 : 0);
    };
    changed_ = connect(settings_.get(), "changed::color-scheme", update);
    // Applies the current value at once, because the signal only reports later changes.
    update(settings_.get(), nullptr);
}

void color_scheme_follower::on_read(GObject* bus, GAsyncResult* res, gpointer self) {
    GError* e = nullptr;
    gvariant_ptr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), res, &e));
    gerror_ptr failure(e);
    // Cancelled: the follower is gone.
    if (failure && g_error_matches(failure.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    // Any other failure, such as no portal running, falls back to GNOME's settings.
    if (!reply) return static_cast<color_scheme_follower*>(self)->follow_gsettings();
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    guint32 scheme = 0;
    if (scheme_of(value, &scheme)) apply(scheme);
}

color_scheme_follower::color_scheme_follower() {
    // The session bus is fetched synchronously; without it, GSettings is the only source.
    bus_ = gptr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_) {
        follow_gsettings();
        return;
    }
    // Change signals are subscribed before the first read, so a change made while the read is
    // pending still arrives.
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), portal_name, settings_iface, "SettingChanged",
                                                       portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_changed,
                                                       nullptr, nullptr);
    // Never start a portal just for this: one that is not running has no answer.
    g_dbus_connection_call(bus_.get(), portal_name, portal_path, settings_iface, "Read",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, reading_.get(), &color_scheme_follower::on_read, this);
}

color_scheme_follower::~color_scheme_follower() {
    // Cancelling the pending Read makes on_read return on G_IO_ERROR_CANCELLED instead of using
    // this destroyed object.
    g_cancellable_cancel(reading_.get());
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

}  // namespace fw
