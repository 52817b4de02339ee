#pragma once
// A test that sets the process-wide look (which the rich answers and card
// labels read) to a known one and puts the old one back afterwards.

#include <gtest/gtest.h>

#include "src/ui/appearance.hpp"

namespace tessarin::tui_testing {

class ProcessLook : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ui::appearance::appearance();
        look_ = saved_;
        look_.unicode = true;
        look_.color_mode = ui::appearance::ColorMode::ansi;
        look_.settings.borders = ui::appearance::BorderStyle::rounded;
        look_.settings.density = ui::appearance::Density::comfortable;
        look_.settings.math = ui::appearance::MathStyle::linear;
        apply();
    }
    void TearDown() override { ui::appearance::replace(saved_); }
    /// Makes `look_` the process-wide look.
    void apply() { ui::appearance::replace(look_); }

    ui::appearance::Appearance look_{};

private:
    ui::appearance::Appearance saved_{};
};

}  // namespace tessarin::tui_testing
