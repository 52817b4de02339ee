## Account: signing in and out, whoami, usage totals, API keys and the rich usage page

## Signing in and out

account-consent = By signing in you agree to the Tessarin Terms of Service ({ $terms_url }) and acknowledge the Privacy Notice ({ $privacy_url }).
account-login-env-note = note: TESSARIN_API_KEY is set in your environment and takes priority over the login stored now
account-no-queries-sign-in = note: this plan runs no queries from a sign-in; create an API key on the Account page ({ $account_url }) to run queries
account-stored-keychain = stored the login in the OS keychain
account-stored-file = stored the login in the credentials file
account-keychain-unavailable = the OS keychain is not available, so the login was written to the credentials file instead
account-file-private = the credentials file is readable by you only
account-file-private-windows = the credentials file is readable and writable by you only (mode 0600)
account-logged-in = logged in as { $email } (plan { $plan })
account-logged-in-anonymous = logged in (plan { $plan })
account-logged-in-key = logged in with an API key of { $email }
account-logged-in-key-anonymous = logged in with an API key
account-paste-key = Paste your API key and press Enter:
account-device-open =
    Your code: { $code }
    Open this URL to sign in: { $url }
    The page asks for the code. The link does not carry it, so that one somebody else sends cannot approve their sign-in as you.
account-device-enter = Press Enter to open the browser
account-browser-failed = cannot open the browser ({ $error }): open the URL above yourself
account-waiting = waiting for the sign-in to be approved...
account-logout-env-note = note: TESSARIN_API_KEY is set in your environment; unset it to stop using it
account-no-stored-login = no stored login
account-stored-is-key = the stored credential is an API key: revoke it with `tessarin keys revoke`
account-logged-out = logged out

## Whoami

account-credential = credential: { $credential }
account-from-env = TESSARIN_API_KEY
account-from-keychain = the OS keychain
account-from-file = the credentials file
account-credential-key = API key from { $from }, spends the api balance
account-credential-no-queries = sign-in from { $from }, runs no queries on this plan
account-credential-signin = sign-in from { $from }, spends the interactive balance
account-caller = this credential: { $surface }, effort up to { $effort }, at most { $most } a query
account-caller-today = spent today: { $spent }
account-pack = pack: { $left } of { $amount } credits left, ends { $ends }

## Usage totals and keys

account-no-usage-days = { $count ->
        [one] no queries in the last day
       *[other] no queries in the last { $count } days
    }
account-no-usage-months = { $count ->
        [one] no queries in the last month
       *[other] no queries in the last { $count } months
    }
account-usage-utc = dates are UTC
account-usage-queries = { $count ->
        [one] { $count } query
       *[other] { $count } queries
    }
account-usage-interactive = interactive { $credits }
account-usage-api = api { $credits }
account-usage-total = total { $credits }
account-usage-all = all
account-no-keys = no API keys; create one on the Account page ({ $account_url })
account-never = never
account-key-revoked = revoked key { $id }
account-key-spent-of = { $spent } of { $limit }
account-key-line = { $id }  { $kind }  { $prefix }  { $name }  created { $created }  used { $used }  expires { $expires }  spent { $spent }

## The rich usage page

account-rich-usage = Usage
account-rich-window-days = { $count ->
        [one] last day
       *[other] last { $count } days
    }
account-rich-window-months = { $count ->
        [one] last month
       *[other] last { $count } months
    }
account-rich-used = Used
account-rich-daily = Daily
account-rich-monthly = Monthly
account-rich-channels = Channels
account-rich-queries-count = { $count ->
        [one] { $count } query
       *[other] { $count } queries
    }
account-rich-today-only = all today
account-rich-all-on = all on { $date }
account-rich-all-in = all in { $date }
account-rich-active-days = { $count ->
        [one] { $count } active day
       *[other] { $count } active days
    }
account-rich-active-months = { $count ->
        [one] { $count } active month
       *[other] { $count } active months
    }
account-rich-available = Available
account-rich-interactive = interactive
account-rich-api = api
account-rich-for-keys = { $amount } for API keys
account-rich-share = { $percent }% used
account-rich-share-little = under 1% used
account-rich-source-plan = plan { $amount }
account-rich-source-free = free { $amount }
account-rich-source-prepaid = prepaid { $amount }
account-rich-resets = renews { $date }
account-rich-pack = pack: { $left } left until { $date }
account-rich-pack-next = next pack: { $left } left until { $date } ({ $count } packs)

## The account summary of whoami

account-summary-email = email: { $email } (not verified)
account-summary-email-verified = email: { $email } (verified)
account-summary-plan = plan: { $plan }
account-summary-subscription-renews = subscription: { $plan } ({ $status }, renews { $date })
account-summary-subscription-ends = subscription: { $plan } ({ $status }, ends { $date })
account-summary-balance = balance: interactive { $interactive }, api { $api }
account-summary-sources = sources: subscription { $subscription }, free { $free }, prepaid { $prepaid }
account-summary-reset = reset: { $date }
account-summary-allowed = allowed: ask { $ask }, mcp { $mcp }, cli queries { $cli_queries }, api keys { $api_keys }
account-summary-yes = yes
account-summary-no = no
account-summary-credential = credential: { $surface }, effort { $effort }, at most { $most } a question
account-summary-credential-limit = { $credential }, { $spent } of { $limit } today
account-summary-credential-today = { $credential }, { $spent } today
account-summary-limits = effort { $effort }, { $rate } req/s, { $slots } slots, at most { $most } a question
account-summary-limits-interactive = limits interactive: { $limits }
account-summary-limits-api = limits api: { $limits } (tier { $tier })
