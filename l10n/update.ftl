## Update notices and the update command

update-available = tessarin { $latest } is available (you have { $current })
update-available-required = tessarin { $latest } is available (you have { $current }) (required)
update-up-to-date = tessarin { $version } is up to date
update-updated = updated tessarin { $from } -> { $to }
update-auto-updated = tessarin updated { $from } -> { $to }
update-confirm = Update tessarin { $from } -> { $to }? [y/N]
update-confirm-yes = y yes
update-notice = tessarin { $latest } is available (you have { $current }); update with `{ $command }`
update-notice-forced = tessarin { $current } is no longer supported; update to { $latest } with `{ $command }`
