// Menus as GMenu models, for the GTK application.
#pragma once

#include <gio/gio.h>

#include <vector>

#include "fw/gobject.hpp"
#include "fw/menu.hpp"

namespace fw {

/// Builds a menubar model from submenus. Separators become sections; items
/// without a counterpart on this platform are left out. Fails on an empty
/// title or an item id that is not valid text.
result<gptr<GMenuModel>> build_menubar(const std::vector<submenu>& menus);

}  // namespace fw
