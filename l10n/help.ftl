## Help: commands, options, values, the help layout and command-line usage errors

## Help layout and the words of the parser

help-about = Symbolic math from the terminal, for humans and agents
help-usage = Usage:
help-commands = Commands:
help-arguments = Arguments:
help-options = Options:
help-flag-help = Print help
help-flag-help-short = Print help (see more with '--help')
help-flag-help-long = Print help (see a summary with '-h')
help-flag-version = Print version
help-cmd-help = Print this message or the help of the given subcommand(s)
help-examples =
    Examples:
      tessarin 'integrate(x*exp(x), x)'         evaluate (shorthand for `tessarin query`)
      tessarin 'diff(sin(x)^2, x)' --steps      with a verified derivation
      tessarin 'integrate(x*exp(x), x)' --steps --why --detail brief
                                                say why each method was chosen, routine steps folded
      tessarin 'integrate(sin(x)*cos(x), x)' --steps --alternatives 2
                                                the derivation, then up to two other methods of the problem
      tessarin check-step 'integrate(x*exp(x), x)' --candidate 'x*exp(x) - integrate(exp(x), x)'
                                                is the line you wrote a line of the derivation?
      tessarin check 'integrate(x^2, x'         free offline syntax check
      tessarin tui                              interactive workbench (needs a terminal)
      tessarin 'x^2' --show result              print only some parts: result, cost, status, methods, check, ... (or all)
      tessarin 'x^2' --output markdown          markdown for notes; also: text, rich, json
      tessarin setup --list                     agent integrations (skill + MCP) it can install
help-exit-codes = Exit codes:
help-exit-code-0 = success (query solved)
help-exit-code-1 = unexpected failure (network, server, I/O)
help-exit-code-2 = invalid usage or syntax error; nothing was spent
help-exit-code-3 = not authenticated, key expired or forbidden
help-exit-code-4 = insufficient credits, key limit reached or effort not in plan
help-exit-code-5 = rate limited or overloaded; retry later
help-exit-code-6 = CLI too old; run `tessarin update`
help-exit-code-10 = cut by an effort bound; retry at effort.lifts_at
help-exit-code-11 = credit limit ran out (partial)
help-exit-code-12 = no closed form found
help-exit-code-13 = the engine rejected the query
help-exit-code-14 = check-step: the line matches no line of the derivation

## Commands

help-cmd-query = Evaluate one query (`-` reads it from stdin)
help-cmd-ask = Ask a question in words or as a picture; the engine answers it
help-cmd-batch = Evaluate many queries: one per line, or JSON lines of query requests
help-cmd-check = Check a query offline; never contacts the API
help-cmd-check-step = Check whether a line you wrote is a line of a derivation (costs like a small query)
help-cmd-functions = Search the offline function catalog; an exact name shows its details
help-cmd-methods = List the methods and rules that can appear in results (offline)
help-cmd-guide = Print the language guide for agents (markdown)
help-cmd-license = Print the license and the third-party notices (offline)
help-cmd-login = Sign in with the browser, or with an API key
help-cmd-logout = Revoke the stored CLI token and forget it
help-cmd-whoami = Show the account: plan, balances and limits
help-cmd-usage = Show the queries and credits of each day, or of each month
help-cmd-keys = List and revoke API keys (create them on the Account page: { $account_url })
help-cmd-setup = Install tessarin into AI coding agents (skill and MCP server)
help-cmd-update = Update the tessarin binary
help-cmd-config = Read and change config.toml
help-cmd-completions = Print a shell completion script
help-cmd-doctor = Check the installation, the configuration and the connection
help-cmd-schema = Print the JSON Schema of the wire types
help-cmd-tui = Open the interactive workbench: live syntax check, completion and answers in the terminal
help-cmd-keys-list = List the API keys of the account
help-cmd-keys-revoke = Revoke an API key by its id
help-cmd-config-get = Print the value of a setting and where it comes from
help-cmd-config-set = Set a setting in config.toml
help-cmd-config-unset = Remove a setting from config.toml
help-cmd-config-list = List every setting with its value and origin
help-cmd-config-path = Print the path of config.toml
help-cmd-config-init = Write config.toml with every setting, commented
help-cmd-config-edit = Open config.toml in your editor

## Global options

help-arg-json = Print JSON (same as --output json; JSON lines for `batch`)
help-arg-output = How to print results
help-arg-api-url = Base URL of the API
help-arg-quiet = Print no notes, notices or progress
help-arg-no-color = Print without colour
help-arg-verbose = Log what the client does (to stderr)
help-arg-timeout = Seconds to wait for an answer ({ $query_timeout_secs } for a query, { $read_timeout_secs } for other requests)
help-arg-wait = Seconds to wait out rate limits before giving up

## Query options

help-arg-steps = Show a verified step-by-step derivation
help-arg-why = Say why each method was chosen
help-arg-detail = How much of the derivation to show
help-arg-alternatives = Also derive up to N other methods (1 to { $max_alternatives }, with --steps)
help-arg-format = Renderings to ask for: input, tex
help-arg-tex = Also show the result in TeX
help-arg-show = Parts of the answer to print
help-arg-math = How the rich card and the workbench show mathematics: auto (typeset) or linear (as written)
help-arg-effort = How hard the engine may work: { $efforts } or a whole number of credits
help-arg-no-improve = Keep the query out of the samples used to improve the engine
help-arg-no-check = Skip the local syntax check before sending
help-arg-allow-unknown = Accept functions the local checker does not know

## Values of --output and --detail

help-value-output-auto = Compact text for answers, so that scripts and coding agents read what a person copies; the pages of an account are rich at a terminal
help-value-output-text = Compact `label: value` lines; stable for scripts and agents
help-value-output-rich = The answer as a card: typeset math, aligned rows, highlighted expressions
help-value-output-markdown = A markdown document, to paste into notes or a paper
help-value-output-json = One JSON document (same as --json)
help-value-detail-brief = Fold every routine step, and show a step's own sub-steps as a count
help-value-detail-standard = Fold the runs of two or more routine steps
help-value-detail-full = Every step

## Arguments of the root command

help-arg-root-query = A query to evaluate (shorthand for `tessarin query`)

## Arguments of query

help-arg-query-query = The query; `-` reads it from stdin

## Arguments of ask

help-arg-ask-text = The question in words, up to 2000 characters; `-` reads it from stdin; optional when --image is given
help-arg-ask-image = A picture of the problem: JPEG, PNG or WebP, up to 128 MiB; sent as a JPEG of at most 1568 pixels on its long side, without its metadata
help-arg-ask-effort = How hard the engine may work: { $efforts } or a whole number of credits
help-arg-ask-show = Parts of the answer to print (the summary and the result when omitted)

## Arguments of batch

help-arg-batch-file = File to read; `-` or nothing reads stdin
help-arg-batch-fail-fast = Stop at the first query that does not finish `solved`
help-arg-batch-annotate = Wrap each output line as { "{" }"line", "query", "result" | "error"{ "}" }

## Arguments of check

help-arg-check-query = The query to check; `-` reads stdin

## Arguments of check-step

help-arg-check-step-query = The problem, as you sent it with --steps; `-` reads stdin
help-arg-check-step-candidate = The line you wrote
help-arg-check-step-state = The line you are on, as the derivation writes it; the query itself when omitted
help-arg-check-step-depth = form (default): is it written as a line of the derivation; value: also whether it equals one, which proves or refutes and can cost several times as much
help-arg-check-step-effort = What the check may use: { $efforts } or a whole number of credits; its level must be the one the derivation was asked at
help-arg-check-step-method = Compare with the lines of this method only, a method id (`tessarin methods` lists them): the first derivation's own or another method's; every method when left out. One the derivation lacks is derived, with the other methods, and charged
help-arg-check-step-tex = Also render the matched line as LaTeX
help-arg-check-step-no-check = Skip the free local syntax check before sending

## Arguments of functions

help-arg-functions-search = A name or words to search for
help-arg-functions-category = Only functions of this category
help-arg-functions-limit = Show at most this many functions
help-arg-functions-all = Show every function

## Arguments of methods

help-arg-methods-id = A method id such as integrate.parts

## Arguments of login

help-arg-login-with-token = Sign in with an API key read from stdin (create one on the Account page: { $account_url })
help-arg-login-no-browser = Do not open the browser; print the URL
help-arg-login-name = A name for this sign-in

## Arguments of usage

help-arg-usage-months = Totals by month instead of by day
help-arg-usage-limit = How many days to show (1 to { $usage_max_days }; { $usage_default_days } when omitted), or months with --months (1 to { $usage_max_months }; { $usage_default_months } when omitted)

## Arguments of setup

help-arg-setup-agents = The agents to set up, by id
help-arg-setup-all = Every agent of the scope, detected or not
help-arg-setup-project = Install into this project instead of your user settings
help-arg-setup-skill = Install the skill
help-arg-setup-no-skill = Do not install the skill
help-arg-setup-mcp = Install the MCP server
help-arg-setup-no-mcp = Do not install the MCP server
help-arg-setup-list = List the agents and what is installed
help-arg-setup-dry-run = Show the plan and change nothing
help-arg-setup-uninstall = Remove what setup installed
help-arg-setup-yes = Apply the plan without asking
help-arg-setup-refresh = Regenerate the skills that setup installed earlier

## Arguments of update

help-arg-update-check = Only check whether a newer version exists
help-arg-update-version = Install this version instead of the latest
help-arg-update-yes = Do not ask for confirmation

## Arguments of schema

help-arg-schema-target = Which type; all of them when omitted

## Command-line usage errors

help-error-label = error:
help-error-try-help = For more information, try '{ $flag }'.
help-error-unknown-argument = unexpected argument '{ $arg }' found
help-error-unrecognized-subcommand = unrecognized subcommand '{ $sub }'
help-error-invalid-value = invalid value '{ $value }' for '{ $arg }'
help-error-invalid-value-reason = invalid value '{ $value }' for '{ $arg }': { $reason }
help-error-value-required = a value is required for '{ $arg }' but none was supplied
help-error-possible-values = [possible values: { $values }]
help-error-missing-arguments = the following required arguments were not provided:
help-error-missing-subcommand = '{ $sub }' requires a subcommand but one was not provided
help-error-subcommands = [subcommands: { $values }]
help-error-no-equals = equal sign is needed when assigning values to '{ $arg }'
help-error-repeated = the argument '{ $arg }' cannot be used multiple times
help-error-conflict = the argument '{ $arg }' cannot be used with '{ $other }'
help-error-conflict-list = the argument '{ $arg }' cannot be used with:
help-error-conflict-others = the argument '{ $arg }' cannot be used with one or more of the other specified arguments
help-error-conflict-subcommand = the subcommand '{ $sub }' cannot be used with '{ $other }'
help-error-conflict-subcommand-others = the subcommand '{ $sub }' cannot be used with one or more of the other specified arguments
help-error-too-many-values = unexpected value '{ $value }' for '{ $arg }' found; no more were expected
help-error-too-few-values = { $min } values required by '{ $arg }'; only { $actual } { $actual ->
        [one] was
       *[other] were
    } provided
help-error-wrong-number-of-values = { $expected } values required for '{ $arg }' but { $actual } { $actual ->
        [one] was
       *[other] were
    } provided
help-error-invalid-utf8 = invalid UTF-8 was detected in one or more arguments
help-value-cut = { $start }… (the first { $shown } of { $chars } characters)
help-tip-label = tip:
help-tip-pass-as-value = to pass '{ $arg }' as a value, use '{ $usage }'
help-tip-subcommand = a similar subcommand exists: { $names }
help-tip-subcommands = some similar subcommands exist: { $names }
help-tip-argument = a similar argument exists: { $names }
help-tip-arguments = some similar arguments exist: { $names }
help-tip-value = a similar value exists: { $names }
help-tip-values = some similar values exist: { $names }

## Reasons a value is refused

help-error-alternatives = `{ $text }` is not a number of other methods, from 1 to { $max }
help-error-seconds = `{ $text }` is not a number of seconds above 0
help-error-number-empty = cannot parse integer from empty string
help-error-number-large = number too large to fit in target type
help-error-number-digit = invalid digit found in string
help-error-effort = unknown effort `{ $value }`: expected { $efforts } or a whole number of credits
help-error-format = unknown format `{ $value }`: expected input or tex
help-error-depth = unknown StepCheckDepth `{ $value }`: expected form, value
