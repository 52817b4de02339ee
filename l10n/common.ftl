## Common words that other messages are made of

common-or-2 = { $first } or { $second }
common-or-3 = { $first } or { $second } or { $third }
