#include "src/ask/lanczos_resize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tessarin::ask {

namespace {

double lanczos3(double x) noexcept {
    x = std::abs(x);
    if (x >= 3.0) return 0.0;
    if (x < 1e-12) return 1.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

/// The weights along one axis: output position i takes `count[i]` input
/// samples from `first[i]` on, weighted by `weights[i * taps + k]`.
struct AxisWeights {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<float> weights;
    std::size_t taps = 0;
};

AxisWeights axis_weights(std::uint32_t in, std::uint32_t out) {
    const double scale = static_cast<double>(in) / out;
    // Shrinking widens the filter so that it spans the input samples it averages.
    const double stretch = std::max(scale, 1.0);
    const double support = 3.0 * stretch;
    AxisWeights axis;
    axis.taps = static_cast<std::size_t>(std::ceil(2.0 * support)) + 2;
    axis.first.resize(out);
    axis.count.resize(out);
    axis.weights.assign(std::size_t{out} * axis.taps, 0.0f);
    std::vector<double> row(axis.taps);
    const auto last = static_cast<std::int64_t>(in) - 1;
    for (std::uint32_t i = 0; i < out; ++i) {
        const double center = (i + 0.5) * scale;
        const auto lo = static_cast<std::int64_t>(std::floor(center - support));
        const auto hi = static_cast<std::int64_t>(std::ceil(center + support));
        const std::int64_t first = std::clamp<std::int64_t>(lo, 0, last);
        const std::int64_t end = std::clamp<std::int64_t>(hi, 0, last);
        std::fill(row.begin(), row.end(), 0.0);
        double sum = 0.0;
        // Samples beyond an edge are the edge's: their weight goes to it.
        for (std::int64_t j = lo; j <= hi; ++j) {
            const double w = lanczos3((static_cast<double>(j) + 0.5 - center) / stretch);
            if (w == 0.0) continue;
            row[static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, last) - first)] += w;
            sum += w;
        }
        axis.first[i] = static_cast<std::uint32_t>(first);
        axis.count[i] = static_cast<std::uint32_t>(end - first + 1);
        if (sum == 0.0) sum = 1.0;
        for (std::size_t k = 0; k < axis.count[i]; ++k)
            axis.weights[i * axis.taps + k] = static_cast<float>(row[k] / sum);
    }
    return axis;
}

/// One row of `C` channels shrunk across to `out_w` pixels.
template <std::size_t C>
void shrink_row(const float* src, float* dst, const AxisWeights& across, std::uint32_t out_w) noexcept {
    for (std::uint32_t x = 0; x < out_w; ++x) {
        const float* w = across.weights.data() + x * across.taps;
        const float* from = src + std::size_t{across.first[x]} * C;
        float acc[C] = {};
        for (std::uint32_t k = 0; k < across.count[x]; ++k)
            for (std::size_t c = 0; c < C; ++c) acc[c] += w[k] * from[k * C + c];
        for (std::size_t c = 0; c < C; ++c) dst[x * C + c] = acc[c];
    }
}

template <class T>
std::vector<T> resize_samples(const std::vector<T>& in, std::uint32_t in_w, std::uint32_t in_h, std::size_t channels,
                              std::uint32_t out_w, std::uint32_t out_h) {
    const AxisWeights across = axis_weights(in_w, out_w);
    const AxisWeights down = axis_weights(in_h, out_h);
    const std::size_t out_stride = std::size_t{out_w} * channels;
    const std::size_t in_stride = std::size_t{in_w} * channels;

    // Across first, each input row shrunk to the output width in floating point; then down,
    // each output row a weighted sum of such rows. The windows of successive output rows move
    // only forward, so the narrow rows are made as they are first needed and only the last
    // `down.taps` of them are kept: a large picture needs no second copy of itself.
    const std::size_t ring_rows = down.taps;
    std::vector<float> ring(out_stride * ring_rows);
    auto narrow_row = [&](std::size_t y) { return ring.data() + (y % ring_rows) * out_stride; };
    std::vector<float> wide_row(in_stride);
    auto make_narrow_row = [&](std::uint32_t y) {
        // Each input sample serves several outputs: converted once.
        std::copy_n(in.data() + y * in_stride, in_stride, wide_row.data());
        float* dst = narrow_row(y);
        switch (channels) {
            case 1:
                shrink_row<1>(wide_row.data(), dst, across, out_w);
                break;
            case 2:
                shrink_row<2>(wide_row.data(), dst, across, out_w);
                break;
            case 3:
                shrink_row<3>(wide_row.data(), dst, across, out_w);
                break;
            default:
                shrink_row<4>(wide_row.data(), dst, across, out_w);
                break;
        }
    };

    constexpr float most = static_cast<float>(std::numeric_limits<T>::max());
    std::vector<T> out(out_stride * out_h);
    std::vector<float> acc(out_stride);
    std::uint32_t made = 0;  // narrow rows below this are made (or passed over)
    for (std::uint32_t y = 0; y < out_h; ++y) {
        const std::uint32_t first = down.first[y], end = first + down.count[y];
        for (made = std::max(made, first); made < end; ++made) make_narrow_row(made);
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = down.weights.data() + y * down.taps;
        for (std::uint32_t k = 0; k < down.count[y]; ++k) {
            const float* row = narrow_row(first + k);
            const float wk = w[k];
            for (std::size_t i = 0; i < out_stride; ++i) acc[i] += wk * row[i];
        }
        T* dst = out.data() + y * out_stride;
        for (std::size_t i = 0; i < out_stride; ++i)
            dst[i] = static_cast<T>(std::lround(std::clamp(acc[i], 0.0f, most)));
    }
    return out;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t bound) noexcept {
    if (width <= bound && height <= bound) return {width, height};
    const double factor = std::min(static_cast<double>(bound) / width, static_cast<double>(bound) / height);
    auto side = [factor](std::uint32_t old) {
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(old * factor)));
    };
    return {side(width), side(height)};
}

platform::Picture lanczos3_resize(const platform::Picture& picture, std::uint32_t width, std::uint32_t height) {
    platform::Picture out;
    out.width = width;
    out.height = height;
    out.channels = picture.channels;
    std::visit(
        [&](const auto& samples) {
            out.samples = resize_samples(samples, picture.width, picture.height, picture.channels, width, height);
        },
        picture.samples);
    return out;
}

}  // namespace tessarin::ask
