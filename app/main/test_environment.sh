# Sourced by the tests of lumavista-show: the program takes settings and folders from the environment too
# (every LUMAVISTA_ variable, the XDG data, configuration, music and pictures folders), so the caller's
# are removed and each session sets what it relies on.
while read -r name; do
  unset "$name"
done < <(compgen -e | grep -E '^(LUMAVISTA_[A-Z_]+|XDG_DATA_HOME|XDG_CONFIG_HOME|XDG_MUSIC_DIR|XDG_PICTURES_DIR)$')
