## Errors: error, hint and warning texts, and the internal-error report

## Labels and error lines

errors-label-error = error:
errors-label-hint = hint:
errors-warning = warning: { $warning }
errors-line = error: { $message }
errors-line-hint = error: { $message } (hint: { $hint })
errors-runtime = error: cannot start the async runtime: { $error }

## Internal-error report

errors-crash = tessarin hit an internal error; this is a bug in tessarin, not in what you ran
errors-crash-hint = nothing was sent; to report it, email { $support_email } the lines below and, if you can share it, the command you ran
errors-crash-version = tessarin { $version }
errors-crash-command = command: { $command }
errors-crash-location = panicked at { $location }:

## Reading and writing

errors-stdout = cannot write to stdout: { $error }
errors-stdin = cannot read stdin: { $error }
errors-not-utf8 = stream did not contain valid UTF-8
errors-utf16 = it is UTF-16 text, not UTF-8
errors-utf16-hint = save it as UTF-8 and run the command again
errors-key-id = invalid key id `{ $id }`: an id has only letters, digits, "-" and "_"
errors-input-too-large = the input is larger than { $megabytes } MiB
errors-stdin-statements = warning: stdin is one program of { $count } statements, not { $count } queries; use `tessarin batch` for one query per line
errors-io-read = cannot read { $path }: { $error }
errors-io-write = cannot write { $path }: { $error }
errors-io-create = cannot create { $path }: { $error }
errors-io-remove = cannot remove { $path }: { $error }
errors-io-not-regular = not a regular file
errors-io-too-large = larger than { $megabytes } MiB
errors-invalid-json = invalid JSON: { $error }
errors-render-json = cannot write the JSON output: { $error }
errors-no-home = cannot locate the home directory
errors-no-cwd = cannot read the current directory: { $error }

## Queries

errors-not-logged-in = not logged in
errors-not-logged-in-hint = run `tessarin login`, or set TESSARIN_API_KEY
errors-query-empty = the query is empty
errors-line-empty = the line to check is empty
errors-query-too-long = the query is { $bytes } bytes; the API accepts at most { $max }
errors-query-too-long-hint = send a shorter query, or split it into several
errors-ask-empty = nothing to ask
errors-ask-empty-hint = write the question after `tessarin ask`, or attach a picture with --image
errors-ask-too-long = the question is { $chars } characters; an ask takes at most { $max }
errors-ask-image-large = { $path } is too large to read: a picture may weigh at most { $megabytes } MiB and have at most { $megapixels } megapixels
errors-ask-image-large-hint = send a smaller picture, or crop it to the problem
errors-ask-image-kind = { $path } is not a JPEG, a PNG or a WebP picture
errors-ask-image-kind-hint = take a screenshot or a photo of the problem, or convert the picture first
errors-ask-image-unreadable = { $path } could not be read as a picture: { $reason }
errors-ask-image-dense = { $path } is over { $megabytes } MiB even made small as a JPEG
errors-ask-image-memory = its pixels would take more than { $megabytes } MiB of memory
errors-ask-cut = the answer stopped before it was finished
errors-ask-cut-hint = the ask may have run and been charged; `tessarin usage` shows what was spent
errors-missing-query = missing query
errors-missing-query-hint-terminal = try `tessarin --help`, `tessarin guide`, or `tessarin check <query>`
errors-missing-query-hint-pipe = to read the query from stdin, pipe it into `tessarin query -`
errors-alternatives-need-steps = --alternatives needs --steps
errors-alternatives-need-steps-hint = the other methods are derivations of the problem: add --steps
errors-query-option-before-command = { $option } before `{ $command }` would be lost: there only a bare query reads it
errors-query-option-before-command-hint = put { $option } after `{ $command }`
errors-query-option-not-taken-hint = `{ $command }` takes no { $option }: leave it out
errors-guessed-not-a-command = `{ $word }` is not a command or a query
errors-guessed-did-you-mean = did you mean { $list }?; to evaluate it anyway: tessarin query { $word }
errors-guessed-commands = commands: { $commands }; to evaluate it anyway: tessarin query { $word }
errors-checker-start = cannot start the checker: { $error }
errors-checker-failed = the checker failed on this query
errors-batch-empty = the batch has no queries
errors-batch-line-invalid = line { $line }: invalid query request: { $error }
errors-batch-stopped = stopped at line { $line }: rate limited; { $unsent ->
        [one] { $unsent } query was
       *[other] { $unsent } queries were
    } not sent (raise --wait to wait the limit out, or resume from line { $next })
errors-functions-hint = run `tessarin functions` for the categories
errors-function-unknown = no function matches `{ $search }`
errors-method-unknown = unknown method `{ $id }`
errors-method-hint = run `tessarin methods` for the list
errors-method-did-you-mean = did you mean { $list }? `tessarin methods` lists them all

## Usage totals

errors-usage-days = `{ $value }` is out of range: --limit counts days, from 1 to { $max }
errors-usage-months = `{ $value }` is out of range: --limit counts months with --months, from 1 to { $max }

## Network and API

errors-http-client = cannot create the HTTP client: { $error }
errors-http-client-hint = the usual cause is root certificates that cannot be used: check SSL_CERT_FILE and SSL_CERT_DIR, or reinstall the system's CA certificates (the ca-certificates package)
errors-wait-rate-limited = rate limited
errors-wait-concurrency-limited = concurrency limited
errors-waiting = waiting { $seconds } s ({ $reason })
errors-plain-http = refusing to send your token over plain http to { $base }
errors-plain-http-hint = use an https:// API URL, or set TESSARIN_ALLOW_HTTP=1 if you accept the risk
errors-sent-query = the request was sent; the query may still be running or charged: check `tessarin usage` before repeating it
errors-sent-other = the request was sent; check the result before repeating it
errors-may-sent-query = the request may have been sent; the query may still be running or charged: check `tessarin usage` before repeating it
errors-may-sent-other = the request may have been sent; check the result before repeating it
errors-timeout = no answer from { $base } within { $seconds } s
errors-timeout-hint = the API is slow or unreachable: retry, raise --timeout, or run `tessarin doctor`
errors-unreachable = cannot reach { $base }: { $reason }
errors-unreachable-hint = check your network, or --api-url / TESSARIN_API_URL
errors-net-timeout = timed out connecting
errors-net-refused = connection refused
errors-net-dns = DNS lookup failed
errors-net-tls = TLS error ({ $detail })
errors-net-closed = the connection closed before an answer came
errors-out-of-memory = out of memory: the system, or a limit set on this process (ulimit -v), gave no more
errors-out-of-files = too many open files: the system, or a limit set on this process (ulimit -n), allows no more
errors-machine-limit-hint = close other programs or raise the limit, then run the command again
errors-http = HTTP { $status }
errors-http-text = HTTP { $status }: { $text }
errors-http-not-text = HTTP { $status }: a body of { $bytes ->
        [one] { $bytes } byte
       *[other] { $bytes } bytes
    } that is not text
errors-http-not-text-encoded = HTTP { $status }: a body of { $bytes ->
        [one] { $bytes } byte
       *[other] { $bytes } bytes
    } in the content encoding { $encoding }, not text
errors-service-text-cut = { $start }… (the first { $shown } of { $total } characters)
errors-http-proxy = { $message } (not from the Tessarin API: a proxy answered)
errors-upgrade = this tessarin is too old; run `tessarin update`
errors-upgrade-minimum = this tessarin is too old (minimum supported: { $minimum }); run `tessarin update`
errors-key-expired = the key has expired: create a new key on the Account page ({ $account_url }), or run `tessarin login`
errors-key-rejected = the API key was rejected: check it, or run `tessarin login` to sign in with the browser
errors-retry-after = retry after { $seconds } s
errors-effort-above = name a lower effort: this credential goes up to `{ $top }`, and `tessarin whoami` shows its limits
errors-effort-above-plan = name a lower effort: `tessarin whoami` shows what this credential may name
errors-effort-below = this needs at least the effort `{ $least }`
errors-effort-bounds = an effort is a level, or from { $least } to { $most } credits on this credential; `tessarin whoami` shows its limits
errors-effort-most = an effort is a level, or up to { $most } credits on this credential; `tessarin whoami` shows its limits
errors-effort-surface = Settings hold this credential to { $most } credits: name that or less, or change it on the Account page ({ $account_url })
errors-effort-subscription = this needs the Plus or Pro plan: subscribe on the Account page ({ $account_url })
errors-effort-both = { $what } ({ $server })
errors-upstream-unavailable = the API is not reachable right now: try again in a moment, or run `tessarin doctor`
errors-upstream-timeout = the API took too long to answer: try again in a moment; a query may still have been charged, so check `tessarin usage` before repeating it
errors-bad-response = unexpected response from { $path }: { $error }
errors-older-cli-hint = this CLI may be older than the API; try `tessarin update`
errors-not-json-hint = the answer is not JSON: something other than the Tessarin API answered (a proxy, a login page, a wrong API URL); check `tessarin config get api_url` and your network
errors-too-large = the answer from { $base } is larger than { $megabytes } MiB; not read
errors-headers-too-large = the answer from { $base } came with headers too large to read
errors-too-large-hint = that is not the Tessarin API's size: check `tessarin config get api_url`
errors-redirect = the API answered with a redirect to { $target }; tessarin does not follow redirects, and nothing was sent there
errors-redirect-nowhere = the API answered with a redirect without saying where; tessarin does not follow redirects
errors-redirect-hint = if that is the API's address, set it with --api-url or `tessarin config set api_url`

## Credentials

errors-source-keychain = OS keychain
errors-source-file = credentials file
errors-rejected-env = TESSARIN_API_KEY was rejected (invalid or revoked): set a valid key, or unset it and run `tessarin login`
errors-expired-env = TESSARIN_API_KEY has expired: set a newer key, or unset it and run `tessarin login`
errors-rejected-keychain = the credential from the OS keychain was rejected (invalid or revoked): run `tessarin login`, or set TESSARIN_API_KEY
errors-expired-keychain = the credential from the OS keychain has expired: run `tessarin login`
errors-rejected-file = the credential from the credentials file was rejected (invalid or revoked): run `tessarin login`, or set TESSARIN_API_KEY
errors-expired-file = the credential from the credentials file has expired: run `tessarin login`
errors-credentials-fixed = { $path } was readable by others; its mode is now { $mode }
errors-credentials-exposed = { $path } is readable by others (mode { $mode }); keep it private
errors-credentials-corrupt-hint = delete the file, or run `tessarin login` again
errors-no-key-on-stdin = no API key on stdin
errors-token-malformed = the token from { $from } is not valid: a token is one word of visible ASCII characters
errors-token-malformed-pasted = that is not a valid token: a token is one word of visible ASCII characters
errors-token-malformed-hint = copy the whole key again, or run `tessarin login` to sign in with the browser
errors-keychain-delete = the login could not be removed from the OS keychain: { $error }
errors-keychain-delete-hint = delete the `tessarin` item for { $account } in your keychain app by hand
errors-login-bad-uri = the sign-in address from the API is not safe to open: { $uri }
errors-login-denied = the sign-in was denied in the browser; run `tessarin login` to try again
errors-login-expired = the login code expired
errors-login-again-hint = run `tessarin login` again
errors-login-gave-up = gave up waiting for the sign-in after { $seconds } s
errors-login-gave-up-hint = approve the sign-in sooner, or raise --timeout
errors-logout-not-revoked = removed the local login, but the token was not revoked on the server: { $error }
errors-logout-not-revoked-hint = revoke it with `tessarin keys revoke` or from the web app

## Configuration

errors-config-dir = cannot locate the config directory: { $error }
errors-config-dir-no-home = could not locate home directory
errors-config-dir-hint = set TESSARIN_CONFIG_DIR to a folder for tessarin's settings, or HOME to your home folder
errors-folder-variable-relative = { $name } is ignored, for it is not an absolute path: { $value }
errors-config-edit = cannot open { $path } in an editor: { $error }
errors-config-edit-hint = set EDITOR (for example `EDITOR=nano tessarin config edit`) or open the file yourself
errors-config-not-table = `{ $table }` in config.toml is not a table
errors-config-key-unknown = unknown config key `{ $name }`: expected one of { $known }
errors-config-invalid-value = invalid value `{ $value }` for { $name }: expected { $expected }
errors-config-expected-seconds = a number of seconds above 0
errors-config-expected-effort = { $efforts } or a whole number of credits
errors-config-old-credits = `{ $name }` is gone: set `effort`, a level or a whole number of credits (`tessarin config set effort standard`)
errors-config-old-credits-line = { $file }: `{ $name }` is gone and this line is ignored: `effort` takes a level or a whole number of credits, such as effort = "standard"
errors-config-expected-width = a whole number of columns from { $min } to { $max }
errors-config-expected-count = a whole number from { $min } to { $max }
errors-config-expected-color = a color: #rrggbb, #rgb, a name such as yellow or light-blue, or a number from 0 to 255
errors-api-url-invalid = invalid api_url `{ $url }`: { $reason }
errors-api-url-invalid-from = invalid api_url `{ $url }` (from { $from }): { $reason }
errors-api-url-scheme = expected an http(s) URL
errors-api-url-parts = a username, a password, a query or a fragment cannot be part of it
errors-api-url-hint = set a valid URL, e.g. { $api_url } (`tessarin config get api_url`)
errors-origin-flag = a flag
errors-origin-env = the environment
errors-origin-default = the default
errors-toml-invalid = { $path } is not valid TOML: { $error }
errors-toml-position = { $message } (line { $line }, column { $column })
errors-toml-fix-hint = fix the file, or delete it
errors-toml-unreadable-hint = check the owner and mode of { $path }
errors-config-unreadable-hint = fix { $path } or delete it; refusing to guess the API URL
errors-config-unusable = the settings in { $path } cannot be used (see the warning above)
errors-config-unchangeable = the settings in { $path } cannot be changed (see the warning above)
errors-config-scalar = { $file }: `{ $key }` must be a string or a number (ignored)
errors-config-ignored = { $file }: { $message } (ignored)
errors-config-unknown-key = { $file }: unknown key `{ $key }`
errors-config-unknown-key-near = { $file }: unknown key `{ $key }` (did you mean `{ $near }`?)
errors-env-invalid = { $env }: { $message }
errors-improve-invalid = { $env }: invalid value `{ $value }`: expected 0 or 1

## Setup

errors-unknown-agent = unknown agent `{ $id }`: expected one of { $ids }
errors-agent-needs-project = `{ $id }` needs --project
errors-cancelled = cancelled
errors-not-a-number = `{ $text }` is not a number
errors-not-in-list = { $number } is not in the list

## Updating

errors-update-configure = cannot configure updates: { $error }
errors-auto-update-failed = warning: automatic update failed: { $error }
errors-updated-run-again = updated tessarin { $from } -> { $to }: run the command again
errors-too-old = this tessarin is too old; update with `{ $command }`
errors-too-old-minimum = this tessarin is too old (minimum supported: { $minimum }); update with `{ $command }`
errors-update-cancelled = update cancelled
errors-not-a-version = `{ $version }` is not a version like 0.2.0
errors-refuse-homebrew = installed with Homebrew: brew upgrade tessarin
errors-refuse-scoop = installed with Scoop: scoop update tessarin
errors-refuse-cargo = installed with cargo: { $command }
errors-refuse-unknown = not installed by the install script: reinstall with `{ $install_command }` (Windows: `{ $install_command_windows }`)
errors-updater-not-configured = updates are not configured in this build
errors-updater-public-key = invalid public key in this build: { $detail }
errors-updater-version = invalid version "{ $version }"
errors-updater-no-home = cannot locate the home directory
errors-updater-network = network error: { $error }
errors-updater-status = { $url }: server answered HTTP { $status }
errors-updater-too-large = { $url }: response larger than { $limit } bytes
errors-updater-signature = manifest signature verification failed: { $detail }; the release is not trusted and nothing was changed
errors-updater-manifest = invalid manifest: { $detail }
errors-updater-no-target = no release for target { $target }
errors-updater-size = downloaded archive has the wrong size (expected { $expected } bytes, got { $actual }); it was discarded and nothing was changed
errors-updater-sha = downloaded archive failed SHA-256 verification (expected { $expected }, got { $actual }); it was discarded and nothing was changed
errors-updater-archive-format = unsupported archive format: { $format }
errors-updater-binary-missing = archive does not contain { $name }
errors-updater-archive-corrupt = archive is corrupt: { $detail }
errors-updater-binary = the downloaded tessarin cannot replace this one, which was left as it is: { $detail }
errors-updater-below-minimum = tessarin { $version } is older than the oldest version still supported, { $minimum }; the API would refuse it
errors-updater-io = the update failed before anything was changed: { $error }
errors-updater-replace = could not replace the running executable: { $error }

## Hints after a command-line mistake

errors-unknown-flag-hint = see `tessarin --help` for the options
errors-unknown-dash-hint = a query that starts with `-` goes after `--`: tessarin -- '-x + 1'
errors-unknown-quote-hint = quote the whole query so it is one argument: tessarin 'integrate(x, x)'
errors-usage-hint = see `tessarin --help`
errors-keys-create-hint = API keys are created on the web, on the Account page ({ $account_url }); the CLI lists and revokes them: `tessarin keys list`, `tessarin keys revoke ID`

## File locking

errors-file-locked = { $path } is locked by another tessarin; try again in a moment
