## Doctor: labels and values of the health-check lines

doctor-name-version = version
doctor-name-api-url = api_url
doctor-name-config = config
doctor-name-credentials-permissions = credentials permissions
doctor-name-api = api
doctor-name-login = login
doctor-name-integrations = integrations
doctor-name-update = update
doctor-credentials-private = readable by you only
doctor-credentials-fixed = { $path } was readable by others; its mode is now { $mode }
doctor-credentials-exposed = { $path } is readable by others (mode { $mode }): run chmod 600 on it
doctor-api-ready = reachable and ready
doctor-login-none = not logged in: run `tessarin login`
doctor-login-ok = { $account } via { $source }, plan { $plan }
doctor-account = account
doctor-no-answer = no answer within { $seconds } s
doctor-update-summary = mode { $mode }; update with `{ $command }`
doctor-update-error = mode { $mode }; { $error }
