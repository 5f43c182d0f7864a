// The application builder: what an application gives the framework, in order.
#include "private/app_gtk.hpp"

namespace fw {

builder::builder() : p_(std::make_unique<parts>()) {}
builder::~builder() = default;
builder::builder(builder&&) noexcept = default;

// Each builder call appends a tag to assembly, so the order in which the application assembled
// itself can be read back.
builder& builder::add_plugin(std::unique_ptr<plugin> p) {
    p_->assembly.push_back("plugin:" + p->name());
    p_->plugins.push_back(std::move(p));
    return *this;
}
builder& builder::on_menu_event(menu_listener l) {
    p_->assembly.push_back("menu-listener");
    p_->menu_listeners.push_back(std::move(l));
    return *this;
}
builder& builder::commands(std::span<const command_entry> table) {
    p_->assembly.push_back("commands");
    // Tables are appended, so several commands() calls add up.
    p_->commands.insert(p_->commands.end(), table.begin(), table.end());
    return *this;
}
builder& builder::setup(setup_hook h) {
    p_->assembly.push_back("setup");
    // A later setup call replaces the earlier hook.
    p_->setup = std::move(h);
    return *this;
}
std::vector<std::string> builder::assembly() const { return p_->assembly; }
builder& builder::default_menu(bool on) { p_->default_menu = on; return *this; }

// Called on an rvalue: the parts move into the app_impl and leave this builder empty, and an error
// from init is returned in place of the app.
result<std::unique_ptr<app>> builder::build(app_context ctx) && {
    auto a = std::make_unique<gtk::app_impl>(std::move(p_), std::move(ctx));
    if (auto r = a->init(); !r) return r.err();
    return std::unique_ptr<app>(std::move(a));
}

void set_automation(app& a, bool on) { static_cast<gtk::app_impl&>(a).set_automation(on); }

}  // namespace fw
