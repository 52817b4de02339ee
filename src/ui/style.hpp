#pragma once

// The text types live in the terminal toolkit, which the styled output and the
// workbench share; these names keep the presentation code's spelling.

#include "term/color.hpp"
#include "term/style.hpp"

namespace tessarin::ui {

using term::Alignment;
using term::Modifier;
using term::Modifiers;
using term::TermColor;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

}  // namespace tessarin::ui
