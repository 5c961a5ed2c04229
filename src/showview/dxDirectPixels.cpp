/*
 * Gives drawing code direct access to the cairo image behind a DC, but only if one user unit is
 * exactly one pixel. Each check that fails returns false, and the caller then has to draw through
 * the DC; the target and surface may be partly filled by that time and count only when the result
 * is true.
 */
#include "dxDirectPixels.h"

#include <wx/graphics.h>

#include <cmath>

bool dxPixelTargetOf(wxDC& dc, dxPixelTarget& target, cairo_surface_t*& surface) {
    double scaleX = 0, scaleY = 0;
    dc.GetUserScale(&scaleX, &scaleY);
    if (scaleX != 1 || scaleY != 1 || dc.GetContentScaleFactor() != 1) {
        return false;
    }
    wxGraphicsContext* gc = dc.GetGraphicsContext();
    cairo_t* cr = gc ? static_cast<cairo_t*>(gc->GetNativeContext()) : nullptr;
    if (!cr) {
        return false;
    }
    surface = cairo_get_target(cr);
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) {
        return false;
    }
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // Only a shift by whole pixels passes, so the casts to int below lose nothing; huge shifts are
    // refused before they reach those casts.
    if (matrix.xx != 1 || matrix.yy != 1 || matrix.xy != 0 || matrix.yx != 0 ||
        matrix.x0 != std::floor(matrix.x0) || matrix.y0 != std::floor(matrix.y0) ||
        std::fabs(matrix.x0) > 1e6 || std::fabs(matrix.y0) > 1e6) {
        return false;
    }
    // The clip, in user space: one rectangle of whole pixels, or none.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool usable = clip && clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles <= 1;
    // Without a rectangle the clip fields stay as the caller passed them.
    if (usable && clip->num_rectangles == 1) {
        const cairo_rectangle_t& r = clip->rectangles[0];
        usable = r.x == std::floor(r.x) && r.y == std::floor(r.y) &&
                 r.width == std::floor(r.width) && r.height == std::floor(r.height);
        // The clip comes in user space and is stored in image pixels: x 5 under an origin of 20
        // becomes 25.
        target.clipX = int(r.x + matrix.x0);
        target.clipY = int(r.y + matrix.y0);
        target.clipWidth = int(r.width);
        target.clipHeight = int(r.height);
    }
    cairo_rectangle_list_destroy(clip);
    if (!usable) {
        return false;
    }
    // Completes cairo's pending drawing before the pixels are touched directly.
    cairo_surface_flush(surface);
    target.data = cairo_image_surface_get_data(surface);
    target.stride = cairo_image_surface_get_stride(surface);
    target.width = cairo_image_surface_get_width(surface);
    target.height = cairo_image_surface_get_height(surface);
    target.originX = int(matrix.x0);
    target.originY = int(matrix.y0);
    return target.data != nullptr;
}
