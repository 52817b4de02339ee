## Output: what commands print around a result

## The plan-effort note

output-note-effort = note: effort { $wanted } is above your plan (up to { $ceiling }); `tessarin whoami` shows your limits

## Charge notices

output-notice-credits-low = Heads up: less than { $percent }% of this month's credits left ({ $left }), new credits on { $date }. See `tessarin usage`.
output-notice-daily-limit-low = Heads up: less than { $percent }% of this sign-in's daily limit left ({ $left }), resets at 00:00 UTC.
output-notice-renewal-failed = Your renewal payment failed. Update your card: { $url }

## Methods

output-method-kind = kind: { $kind }
output-method-name = name: { $name }
output-method-binds = binds: { $binds }

## Config

output-config-from = (from { $from })
output-config-set = { $key } = { $value }
output-config-unset = { $key } unset
output-config-line = { $name } = { $value }  ({ $source })
output-config-flag = flag
output-config-env = env
output-config-config = config
output-config-default = default
output-config-init-wrote = { $count ->
        [one] Wrote 1 setting to { $path }
       *[other] Wrote { $count } settings to { $path }
    }
output-config-init-complete = { $path } already lists every setting

## Rich and Markdown presentation

output-label-query = query
output-label-result = result
output-label-tex = tex
output-label-cost = cost
output-label-status = status
output-label-error = error
output-label-methods = methods
output-label-check = check
output-label-notes = notes
output-label-steps = steps
output-rich-brand = Tessarin
output-rich-heavy = used { $credits }
output-rich-cost-balance = { $credits } · balance { $balance }
output-markdown-steps = Derivation

## Ask

output-ask-queries = queries the engine ran:
output-ask-cost = cost: { $credits } (model { $model }, engine { $engine })
output-ask-cost-balance = cost: { $credits } (model { $model }, engine { $engine }; balance { $balance })
output-ask-reading = reading the problem…
output-ask-solving = asking the engine…
output-ask-writing = writing the answer…
output-ask-no-answer = the engine gave no answer to this question
output-ask-limited = note: the ask stopped at the limit of { $credits }: { $source ->
        [plan] that is all the plan allows a question
        [surface] that is the limit set in Settings
        [day] that is what today's limit left
        [key] that is what the key's credit limit left
        [balance] that is what the balance could hold
       *[other] raise the effort for more; every retry is charged
    }
output-label-queries = queries

## Amounts

output-credits = { $count ->
        [one] { $amount } credit
       *[other] { $amount } credits
    }
output-charged = (charged { $credits })
output-cost = cost: { $credits }
output-cost-balance = cost: { $credits } (balance { $balance })
output-check-points = { $count ->
        [one] { $check } ({ $count } point)
       *[other] { $check } ({ $count } points)
    }

## The query's text

output-query-tex = tex: { $tex }
output-query-status = status: { $status }
output-query-status-note = status: { $status } { $note }
output-query-error = error: { $kind }: { $message }
output-query-error-charged = error: { $kind }: { $message } { $charged }
output-query-methods = methods: { $methods }
output-query-check = check: { $check }
output-query-note-engine = note: { $head }: { $text }
output-query-note-no-steps = note: this query has no steps; only { $operations } have them. The answer is the same and is charged as a plain query
output-query-note-no-other-method = note: no other method applies to this problem
output-query-note-alternatives-verified = note: other methods are derived only for a verified derivation that was not cut
output-query-note-same = note: the result equals the input; the function may be unknown
output-limit-retry = (retry with --effort { $effort } if your plan allows it; `tessarin whoami` shows your ceiling)
output-limit-bound = (a bound refused some search)
output-limit-no-closed-form = (no closed form was found)
output-partial-note = ({ $first }; { $second })
output-partial-result = the limit of { $credits } ran out and was charged; this is the last level's result
output-partial-no-result = the limit of { $credits } ran out and was charged, with no result
output-partial-plan = that is all the plan allows a question: simplify the query
output-partial-surface = that is the limit set in Settings: raise it there or simplify the query
output-partial-day = that is what today's limit left: `tessarin whoami` shows it
output-partial-key = that is what the key's credit limit left
output-partial-balance = that is what the balance could hold
output-partial-effort = raise --effort, up to what `tessarin whoami` shows, or simplify the query; every retry is charged
output-partial-effort-ceiling = raise --effort (at most { $ceiling } credits) or simplify the query; every retry is charged

## The local check's report

output-report-error = error
output-report-warning = warning
output-report-hint = hint
output-report-note = note
output-report-line = { $severity }: { $message } [{ $code }]
output-report-hint-line = hint: { $hint }
output-report-fix = fix: { $title }: { $text }
output-report-ok = ok
output-report-ok-warnings = { $count ->
        [one] ok ({ $count } warning)
       *[other] ok ({ $count } warnings)
    }
output-report-invalid = { $count ->
        [one] invalid ({ $count } error)
       *[other] invalid ({ $count } errors)
    }
output-report-did-you-mean = Did you mean { $names }?
output-report-own-function = { $opening } If it is your own function, send it anyway with --allow-unknown.

## Step checks

output-step-check-current = That is the line you are on. Write the step after it.
output-step-check-later = Yes, that is a line of the derivation.
output-step-check-later-step = Yes, that is a line of the derivation: step { $step }.
output-step-check-skips = { $count ->
        [one] It skips { $count } line.
       *[other] It skips { $count } lines.
    }
output-step-check-equivalent = Correct, though the derivation does not write it that way. It equals the problem.
output-step-check-equivalent-step = Correct, though the derivation does not write it that way. It equals the line after step { $step }.
output-step-check-different = That is not equal to the line you are on, so it is not a step of this derivation.
output-step-check-capped = The check ran out of credits before it could tell whether that equals a line of the derivation.
output-step-check-undecided = The engine could not tell whether that equals a line of the derivation.
output-step-check-sampled = It agrees with a line at { $points } sample points, which does not prove it.
output-step-check-unmatched = That is not one of the lines of this derivation. It may still be right: a derivation is one route among others.
output-step-check-cut = The derivation is cut, so few lines could be compared.
output-step-check-truncated = Only the first steps of the derivation were compared.
output-step-check-method = method: { $method }
output-step-check-line = line: { $line }
output-step-check-tex-line = tex: line: { $line }
output-step-check-result = result: { $result }
output-step-check-evidence = evidence: { $evidence }
output-step-check-evidence-points = { $count ->
        [one] evidence: { $evidence } ({ $count } point)
       *[other] evidence: { $evidence } ({ $count } points)
    }
output-step-check-retry = note: try again with a higher --effort; the derivation is kept, so a retry pays for the comparison only
output-step-check-depth = note: --depth value asks whether it equals a line; it proves or refutes, and can cost several times as much

## Functions

output-functions-no-description = (no description yet)
output-functions-no-description-generic = (no description yet); the signature is generic
output-functions-category = category: { $category }
output-functions-internal = internal: the parser reads it; it is never suggested or listed
output-functions-steps = steps: yes
output-functions-aliases = aliases: { $aliases }
output-functions-signatures = signatures:
output-functions-parameters = parameters:
output-functions-takes = Takes { $kinds }.
output-functions-or = { $first }, or { $next }
output-functions-examples = examples:
output-functions-summary = { $total } functions in { $categories } categories; `tessarin functions --category NAME` lists one, `--all` lists everything
output-functions-core = core functions ({ $count }); `tessarin functions NAME` shows forms, parameters and examples:
output-functions-more = (and { $count } more: narrow with --category or raise --limit)

## Derivations

output-steps-verified = steps: verified
output-steps-unverified = steps: no textbook derivation
output-steps-checked = { $header } ({ $check })
output-steps-truncated = { $header }, truncated
output-steps-why = why:
output-steps-tex = tex:
output-steps-engine = This step is computed by the engine; it has no textbook derivation.
output-steps-engine-method = This step is computed by the engine; it has no textbook derivation. Method: { $method }.
output-steps-folded = { $count ->
        [one] ... { $count } routine step ({ $range })
       *[other] ... { $count } routine steps ({ $range })
    }
output-steps-inside = { $count ->
        [one] ... { $count } step inside
       *[other] ... { $count } steps inside
    }
output-steps-assumes = Assumes:
output-steps-cut = Some sub-problems are computed by the engine: the derivation ran out of its work budget.
output-steps-preview = Only the first steps are shown, a preview. Sign in to see every step.
output-steps-main-method = main method: { $method }
output-steps-other-method = other method: { $method }
output-steps-answer = answer: { $answer }
output-steps-checked-other = Checked: the derivation reproduces the engine's answer.
output-steps-checked-ode = Checked: the solution satisfies the equation and the initial conditions, with one constant per order.
output-steps-checked-diff = Checked: the result agrees with the engine's derivative.
output-steps-checked-limit = Checked: the limit agrees with the engine's, and each step's identity and preconditions hold.
output-steps-checked-solve = Checked: every solution satisfies the equation, and the set of solutions equals the engine's.
output-steps-checked-linalg = Checked: every step was replayed exactly and the result satisfies its definition.
output-steps-checked-series = Checked: every coefficient agrees with the engine's series.
output-steps-checked-algebra = Checked: every step is an exact identity.
output-steps-checked-definite = Checked: the derivative of the antiderivative equals the integrand, and the value agrees with the engine's.
output-steps-checked-integrate = Checked: the derivative of the result equals the integrand.
