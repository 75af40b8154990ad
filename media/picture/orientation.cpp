#include "orientation.h"

#include <cstddef>
#include <cstring>

namespace tolvi::media {

namespace {

// The unit that moves as a whole: a pixel, or a YUY2 macropixel (Y0 U Y1 V) whose two Y
// values change sides when the row runs the other way.
struct Pixel24 {
    static constexpr int Bytes = 3;
    static void Put(const std::uint8_t* from, std::uint8_t* to) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
    }
};
struct Pixel32 {
    static constexpr int Bytes = 4;
    static void Put(const std::uint8_t* from, std::uint8_t* to) { std::memcpy(to, from, 4); }
};
struct MacropixelReversed {
    static constexpr int Bytes = 4;
    static void Put(const std::uint8_t* from, std::uint8_t* to) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
};

int UnitsPerRow(const PictureLayout& layout) {
    return layout.Format == PixelFormat::Yuy2 ? layout.Width / 2 : layout.Width;
}

int UnitBytes(PixelFormat format) { return format == PixelFormat::Rgb24 ? 3 : 4; }

// Where a picture's rows lie: the top row's offset and the step to the row below.
struct Rows {
    std::ptrdiff_t Top;
    std::ptrdiff_t Step;
};

Rows RowsOf(const PictureLayout& layout) {
    const auto stride = static_cast<std::ptrdiff_t>(layout.Stride);
    if (layout.BottomUp) return {(layout.Height - 1) * stride, -stride};
    return {0, stride};
}

// The source unit of the target's (x, y), in units and picture rows:
// source x = X0 + XofX * x + XofY * y, source y = Y0 + YofX * x + YofY * y.
struct Walk {
    int X0, XofX, XofY;
    int Y0, YofX, YofY;
};

Walk WalkOf(const PictureLayout& source, Orientation orientation) {
    const int w = UnitsPerRow(source), h = source.Height;
    // First the turn back (target to the flipped picture), then the flip back.
    Walk walk{};
    switch (orientation.Clockwise) {
        case Turn::None:
            walk = {0, 1, 0, 0, 0, 1};
            break;
        case Turn::Half:
            walk = {w - 1, -1, 0, h - 1, 0, -1};
            break;
        case Turn::Quarter:  // the target's top row is the source's left column, read upwards
            walk = {0, 0, 1, h - 1, -1, 0};
            break;
        case Turn::ThreeQuarters:  // the target's top row is the source's right column, read downwards
            walk = {w - 1, 0, -1, 0, 1, 0};
            break;
    }
    if (orientation.UpsideDown) {
        walk.Y0 = h - 1 - walk.Y0;
        walk.YofX = -walk.YofX;
        walk.YofY = -walk.YofY;
    }
    return walk;
}

// The walk in bytes: the source unit of the target's (0, y) and the steps along x and y.
struct ByteWalk {
    std::ptrdiff_t Origin, AlongX, AlongY;
};

ByteWalk BytesOf(const Walk& walk, const PictureLayout& source) {
    const Rows rows = RowsOf(source);
    const std::ptrdiff_t unit = UnitBytes(source.Format);
    return {rows.Top + walk.X0 * unit + walk.Y0 * rows.Step, walk.XofX * unit + walk.YofX * rows.Step,
            walk.XofY * unit + walk.YofY * rows.Step};
}

template <class Unit>
void CopyWalk(const std::uint8_t* source, const ByteWalk& from, std::uint8_t* target, const PictureLayout& to) {
    const Rows rows = RowsOf(to);
    const int units = UnitsPerRow(to);
    for (int y = 0; y < to.Height; ++y) {
        const std::uint8_t* in = source + from.Origin + y * from.AlongY;
        std::uint8_t* out = target + rows.Top + y * rows.Step;
        for (int x = 0; x < units; ++x, in += from.AlongX, out += Unit::Bytes) Unit::Put(in, out);
    }
}

// The walk of an orientation that keeps the sides pairs every unit with one other (or with
// itself): each pair is swapped once, from the one that comes first.
template <class Unit>
void SwapWalk(std::uint8_t* frame, const PictureLayout& layout, const Walk& walk) {
    const Rows rows = RowsOf(layout);
    const int units = UnitsPerRow(layout);
    for (int y = 0; y < layout.Height; ++y) {
        for (int x = 0; x < units; ++x) {
            const int sx = walk.X0 + walk.XofX * x + walk.XofY * y;
            const int sy = walk.Y0 + walk.YofX * x + walk.YofY * y;
            if (sy < y || (sy == y && sx < x)) continue;  // swapped already
            std::uint8_t* a = frame + rows.Top + y * rows.Step + x * Unit::Bytes;
            std::uint8_t* b = frame + rows.Top + sy * rows.Step + sx * Unit::Bytes;
            std::uint8_t kept[4];
            std::memcpy(kept, a, Unit::Bytes);
            if (a == b) {
                Unit::Put(kept, a);  // a unit of its own (a reversed macropixel swaps its lumas)
                continue;
            }
            Unit::Put(b, a);
            Unit::Put(kept, b);
        }
    }
}

}  // namespace

std::optional<Turn> TurnOfDegrees(int degrees) {
    if (degrees % 90 != 0) return std::nullopt;
    switch (((degrees % 360) + 360) % 360) {
        case 0:
            return Turn::None;
        case 90:
            return Turn::Quarter;
        case 180:
            return Turn::Half;
        default:
            return Turn::ThreeQuarters;
    }
}

std::optional<std::string_view> WhyCannotOrient(const PictureLayout& layout, Orientation orientation) {
    if (layout.Format == PixelFormat::Yuy2 && orientation.SwapsSides())
        return "a YUY2 picture cannot be turned a quarter: two neighbours in a row share their colour, and the turn "
               "would stand them in one column (an RGB format of the camera can be turned)";
    return std::nullopt;
}

PictureLayout OrientedLayout(const PictureLayout& source, Orientation orientation) {
    if (!orientation.SwapsSides()) return source;
    PictureLayout turned = source;
    turned.Width = source.Height;
    turned.Height = source.Width;
    const int bits = source.Format == PixelFormat::Rgb24 ? 24 : source.Format == PixelFormat::Rgb32 ? 32 : 16;
    turned.Stride = (turned.Width * bits + 31) / 32 * 4;
    return turned;
}

void OrientCopy(const std::uint8_t* source, const PictureLayout& layout, std::uint8_t* target,
                Orientation orientation) {
    const PictureLayout to = OrientedLayout(layout, orientation);
    const ByteWalk from = BytesOf(WalkOf(layout, orientation), layout);
    const int unit = UnitBytes(layout.Format);
    if (from.AlongX == unit) {
        // Rows keep their pixels in order (no turn, perhaps a flip): whole rows are copied.
        const Rows rows = RowsOf(to);
        const size_t used = static_cast<size_t>(UnitsPerRow(to)) * unit;
        for (int y = 0; y < to.Height; ++y)
            std::memcpy(target + rows.Top + y * rows.Step, source + from.Origin + y * from.AlongY, used);
        return;
    }
    switch (layout.Format) {
        case PixelFormat::Rgb24:
            return CopyWalk<Pixel24>(source, from, target, to);
        case PixelFormat::Rgb32:
            return CopyWalk<Pixel32>(source, from, target, to);
        case PixelFormat::Yuy2:
            return CopyWalk<MacropixelReversed>(source, from, target, to);
    }
}

void OrientInPlace(std::uint8_t* frame, const PictureLayout& layout, Orientation orientation) {
    if (orientation.IsIdentity() || orientation.SwapsSides()) return;
    const Walk walk = WalkOf(layout, orientation);
    switch (layout.Format) {
        case PixelFormat::Rgb24:
            return SwapWalk<Pixel24>(frame, layout, walk);
        case PixelFormat::Rgb32:
            return SwapWalk<Pixel32>(frame, layout, walk);
        case PixelFormat::Yuy2:
            // Rows that run the other way (a half turn) carry their macropixels reversed.
            if (walk.XofX < 0) return SwapWalk<MacropixelReversed>(frame, layout, walk);
            return SwapWalk<Pixel32>(frame, layout, walk);
    }
}

}  // namespace tolvi::media
