#pragma once
// Where a copy of the workbench goes, by `ui.clipboard`: the desktop's
// clipboard program, the terminal's clipboard escape, or the one and then
// the other (the terminal first over SSH, where a program would copy on the
// remote machine), and the notice that tells how it went.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::tui {

/// One way to copy: nothing, or why it failed in words to show.
using CopyVia = std::function<std::expected<void, std::string>()>;

/// The notice of a copy: its words, and whether it went well.
struct CopyNotice {
    std::string text{};
    bool ok = false;
};

/// Copies through the way or ways that `mode` names; automatic tries the
/// terminal first when the environment says it is an SSH session, else the
/// program first, and names the failure of the second when both fail.
CopyNotice copy_by_setting(ui::appearance::ClipboardMode mode, const platform::Environment& env,
                           const CopyVia& by_terminal, const CopyVia& by_program);

}  // namespace tessarin::tui
