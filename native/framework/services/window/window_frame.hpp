// The window service's size arithmetic: what the page asks for is the size
// of its view; the window around it adds what it measured. Pure logic.
#pragma once

#include "fw/result.hpp"

namespace fw::window_frame {

struct size {
    int width = 0, height = 0;
    bool operator==(const size&) const = default;
};

/// What a window adds around its view, learnt between calls.
struct frame {
    size extra;  // borders and anything beside the view
    size asked;  // the view size last asked for
    bool known = false;
};

/// The view size a page asked for, in logical pixels, rounded: a physical
/// size is divided by the scale (1 when the scale is not positive). Refused
/// with "window.set_size: size out of range" unless both sides are at least
/// 1 and below 100,000 (NaN and infinities included).
result<size> content_size(double width, double height, bool physical, int scale);

/// The window's default size that gives its view `content`. The frame is
/// measured again only while the view's size matches what was last asked for
/// (right after a resize the view still has its old allocation), and never
/// from a view that has no size yet.
size window_size(frame& f, size content, size window_now, size view_now);

}  // namespace fw::window_frame
