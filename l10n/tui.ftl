## Workbench: its words, welcome pages and key help

tui-not-a-terminal = `tessarin tui` needs an interactive terminal
tui-dumb-terminal = `tessarin tui` draws the screen with escape sequences, and TERM says this terminal takes none
tui-not-a-terminal-hint = in scripts and for agents use `tessarin query <QUERY>`; add `--output json` for a machine-readable answer
tui-title-query = Query
tui-title-history = History
tui-title-welcome = Welcome
tui-title-help = Keys
tui-title-usage = Usage
tui-title-options = Options
tui-title-working = Working…
tui-steps-on = steps on
tui-steps-off = steps off
tui-history-empty = no queries yet
tui-history-no-match = nothing matches the search
tui-chip-mode = mode { $value }
tui-chip-effort = effort { $value }
tui-chip-history = history
tui-chip-options = options
tui-chip-usage = usage
tui-chip-help = help
tui-tab-result = Result
tui-tab-steps = Steps
tui-tab-tex = TeX
tui-tab-details = Details
tui-tab-error = Error
tui-no-result = no result
tui-no-steps-asked = no steps were asked for: turn steps on with Ctrl-S and send the query again
tui-no-steps-given = the answer has no steps
tui-no-tex = the answer has no TeX
tui-tex-hint = Ctrl-Y copies the TeX
tui-no-tex-saved = the saved answer has no TeX
tui-line-sent = sent
tui-check-empty = type a query
tui-too-small = The terminal is too small: make it at least 40 columns by 10 rows.
tui-intro = Type a query and press Enter; the answer shows below.
tui-try = Try
tui-intro-ask = Ask a question in words and press Enter; the engine writes and runs the queries.
tui-ask-empty = type a question
tui-ask-example-1 = What is the area under sin(x) from 0 to pi?
tui-ask-example-2 = Solve x^2 - 5x + 6 = 0 and explain each step
tui-ask-example-3 = Where does x^3 - 3x have its extrema?
tui-mode-query = query
tui-mode-ask = ask
tui-set-mode = Mode
tui-about-mode = Send queries in the query language, or ask questions in words.
tui-recent = Recent
tui-footer-ask-start = Enter ask · F1 help · Ctrl-C quit
tui-footer-ask = Enter ask · Tab answer · Ctrl-Y copy · F1 help · Ctrl-C quit
tui-footer-start = Enter run · Tab complete · F1 help · Ctrl-C quit
tui-footer = Enter run · Tab answer · Ctrl-C quit · F1 help · Ctrl-S steps · Ctrl-Y copy
tui-footer-answer = Alt-Left/Right tabs · Up/Down scroll · Esc back
tui-footer-history = Enter use · type to search · Ctrl-K wipe · Esc back
tui-footer-menu = Up/Down choose · Enter accept · Esc close
tui-footer-page = Up/Down scroll · Esc close
tui-close = Esc close
tui-footer-options = Up/Down choose · Left/Right change · Esc close
tui-footer-wipe = y wipe · any other key keeps
tui-scroll-down = more below
tui-scroll-up = more above
tui-scroll-both = more above and below
tui-copy = copy
tui-filter = search: { $text }
tui-filter-hint = type to search
tui-clear = Ctrl-K clear
tui-stopped = stopped waiting
tui-stopped-hint = the query may still run and be charged; check the usage page
tui-copied = Copied to the clipboard
tui-copied-terminal = Sent to the terminal's clipboard
tui-copy-nothing = Nothing to copy
tui-copy-off = Copying is off in the options
tui-copy-failed = Could not copy: { $error }
tui-copy-too-long = the text is too long for the terminal
tui-copy-no-program = no clipboard program
tui-copy-exit-code = exit code: { $code }
tui-copy-signal = ended by signal { $signal }
tui-from-saved = saved answer
tui-saved-chip = saved { $age }
tui-saved-missing = the saved answer is gone
tui-cost-saved = { $credits }, saved { $age }
tui-ago-now = just now
tui-ago-minutes = { $count ->
        [one] a minute ago
       *[other] { $count } minutes ago
    }
tui-ago-hours = { $count ->
        [one] an hour ago
       *[other] { $count } hours ago
    }
tui-ago-days = { $count ->
        [one] yesterday
       *[other] { $count } days ago
    }
tui-forgotten = Forgotten
tui-history-not-saved = The history could not be saved: { $error }
tui-cleared-history = { $count ->
        [one] forgot { $count } query
       *[other] forgot { $count } queries
    }
tui-cleared-answers = { $count ->
        [one] deleted { $count } saved answer
       *[other] deleted { $count } saved answers
    }
tui-saved-setting = saved { $key }
tui-wipe-history-title = Forget the history?
tui-wipe-history = { $count ->
        [one] Forget { $count } query? This cannot be undone.
       *[other] Forget { $count } queries? This cannot be undone.
    }
tui-wipe-answers-title = Delete the saved answers?
tui-wipe-answers = { $count ->
        [one] Delete { $count } saved answer? This cannot be undone.
       *[other] Delete { $count } saved answers? This cannot be undone.
    }
tui-wipe-yes = y: yes
tui-wipe-no = any other key: no
tui-set-group-query = Queries
tui-set-group-look = Look
tui-set-group-saved = Saved
tui-set-effort = Effort
tui-set-steps = Steps
tui-set-alternatives = Alternatives
tui-set-why = Why
tui-set-detail = Detail
tui-set-math = Math
tui-set-panel = History panel
tui-set-mouse = Mouse
tui-set-density = Density
tui-set-borders = Borders
tui-set-theme = Theme
tui-set-clipboard = Clipboard
tui-set-remember = Remember queries
tui-set-reuse = Reuse saved answers
tui-set-days = Keep for
tui-set-clear-history = Forget history
tui-set-clear-answers = Delete saved answers
tui-about-effort = How hard the engine may work on a query; more effort can cost more credits.
tui-about-steps = Ask for a verified step-by-step derivation.
tui-about-alternatives = Also derive other methods of the same problem (with steps).
tui-about-why = Say why each method was chosen.
tui-about-detail = How much of a derivation to show.
tui-about-math = Show mathematics typeset in two dimensions, or on one line.
tui-about-panel = Show the history panel under the answer.
tui-about-mouse = Let the mouse click and scroll.
tui-about-density = How much space to leave between rows.
tui-about-borders = Draw borders around the panes.
tui-about-theme = Colours for a dark or a light terminal.
tui-about-clipboard = Allow copying answers to the clipboard.
tui-about-remember = Keep a history of queries and asks.
tui-about-reuse = Show a saved answer again instead of sending the same query.
tui-about-days = How many days a saved answer is reused in place of a new query.
tui-about-clear-history = Forget every query of the history.
tui-about-clear-answers = Delete every saved answer.
tui-on = on
tui-off = off
tui-default = default
tui-default-is = default ({ $effort })
tui-credits = { $count } credits
tui-effort-level = { $level } ({ $count } credits)
tui-math-linear = linear
tui-math-typeset = typeset
tui-panel-auto = auto
tui-panel-always = always
tui-panel-never = never
tui-queries = { $count ->
        [one] { $count } query
       *[other] { $count } queries
    }
tui-days = { $count ->
        [one] { $count } day
       *[other] { $count } days
    }
tui-clear-count = { $count ->
        [0] nothing to forget
        [one] 1 query
       *[other] { $count } queries
    }
tui-clear-answers-count = { $count ->
        [0] nothing to delete
        [one] 1 saved answer ({ $size })
       *[other] { $count } saved answers ({ $size })
    }
tui-welcome =
    Welcome to tessarin.

    Type a query in the query language and press Enter:
      integrate(x*exp(x), x)
      solve(x^2 - 2 = 0, x)

    Ctrl-S asks for steps and Ctrl-C quits.
    F1 lists every key.
tui-welcome-ask =
    Ask mode.

    Write a question in words and press Enter:
      What is the derivative of x^x?
      Where is sin(x)/x largest for x > 0?

    The engine turns it into queries and answers; F1 lists every key.
tui-help =
    Enter          send the line: a query, or a question in ask mode
    F7             switch between queries and questions in words
    F5             send again, never from a saved answer
    F6             next effort
    Ctrl-S         steps on or off
    Tab            complete, or move the focus
    Up/Down        earlier lines, or the completion menu
    Ctrl-A, Ctrl-E start or end of the line
    Ctrl-U, Ctrl-W delete to the line's start, or the word before
    Ctrl-C         stop waiting, clear the line, or quit
    Ctrl-D         quit, on an empty line
    Ctrl-Z         suspend; fg in the shell brings it back

    Alt-Left/Right previous or next tab
    F3, Ctrl-T     next tab
    Alt-1 to Alt-4 that tab
    Alt-Up/Down    older or newer entry (also Ctrl-P, Ctrl-N)
    Ctrl-Y         copy what the tab shows
    Ctrl-X, Alt-Y  copy everything
    Ctrl-L         clear the answer

    Ctrl-R, F4     history
    Ctrl-B         history panel on or off
    Delete, Ctrl-D forget the chosen entry, in the history
    Ctrl-K         forget every entry, in the history
    typing         search, in the history

    F1             this page
    F2             usage
    Ctrl-O         options
    Esc            closes a page
tui-tab-queries = Queries
tui-no-queries = the ask ran no queries
tui-no-queries-yet = no queries yet
tui-no-tex-ask = an ask has no TeX
tui-ask-cost = { $credits } (model { $model }, engine { $engine })
