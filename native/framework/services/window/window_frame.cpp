/*
 * Turns a page's requested view size into logical pixels, then into a window default size by
 * adding a border learnt between calls.
 */
#include "window_frame.hpp"

#include <cmath>

namespace fw::window_frame {

result<size> content_size(double width, double height, bool physical, int scale) {
    if (physical && scale > 0) {
        width /= scale;
        height /= scale;
    }
    if (!(width >= 1 && height >= 1 && width < 100000 && height < 100000))
        return make_error(errc::invalid_argument, "window.set_size: size out of range");
    return size{static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

size window_size(frame& f, size content, size window_now, size view_now) {
    // Example: extra was 20x40 and 1000x700 was asked, but the view is still 800x600. That is not
    // settled, so 20x40 is reused and 1020x740 is returned.
    bool settled = view_now.width > 0 && view_now.height > 0 && (!f.known || view_now == f.asked);
    if (settled) {
        f.extra.width = window_now.width > view_now.width ? window_now.width - view_now.width : 0;
        f.extra.height = window_now.height > view_now.height ? window_now.height - view_now.height : 0;
        f.known = true;
    }
    f.asked = content;
    return {content.width + f.extra.width, content.height + f.extra.height};
}

}  // namespace fw::window_frame
