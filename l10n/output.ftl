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
output-label-queries = Queries
