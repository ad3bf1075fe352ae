# Sourced by the window tests: the stores an earlier run of the application leaves in its Documents folder.
#   write_earlier_run_stores DOCUMENTS PHOTO-ENTRIES
#   earlier_run_with_photos DOCUMENTS SIZE ROOT: the same with two demo photographs (SIZE, as convert's
#     -resize takes it) imported as 1.jpg and 2.jpg
# PHOTO-ENTRIES are the archived Picture dictionaries of the imported photographs. The settings are oil, the
# paint transition, low speed (10 s between paintings), in order, device pictures; the first-run hints
# were seen in that run.

archive() {  # archive TOP-KEY-AND-VALUE-XML
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>$archiver</key><string>LumavistaShowArchive</string><key>$version</key><integer>1</integer><key>$top</key><dict>%s</dict></dict></plist>\n' "$1"
}

write_earlier_run_stores() {
  local documents=$1 entries=$2
  archive "<key>PhotoLib</key><array>$entries</array>" >"$documents/ipadimages.plist"
  archive "<key>Settings</key><dict><key>SlideShowSettings</key><dict><key>\$class</key><string>SlideShow</string>
<key>VERSION</key><real>1</real><key>PaintStyle</key><integer>11</integer><key>TransitionStyle</key><integer>21</integer>
<key>Speed</key><integer>0</integer><key>Shuffle</key><false/><key>sildeshowsource</key><integer>1</integer></dict></dict>" \
    >"$documents/Settings.plist"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>Version</key><string>1.11</string></dict></plist>\n' \
    >"$documents/VersionInfo.plist"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>HintDialogsConfigured</key><string>YES</string></dict></plist>\n' \
    >"$documents/HintDialogSettings.plist"
}

earlier_run_with_photos() {
  local documents=$1 size=$2 root=$3 entries='' i
  local photos=("$root/resources/demo/coffee.png" "$root/resources/demo/chelsea.png")
  mkdir -p "$documents/iPadImages"
  for i in 1 2; do
    convert "${photos[$((i - 1))]}" -resize "$size" -quality 95 "$documents/iPadImages/$i.jpg"
    entries+="<dict><key>\$class</key><string>Picture</string><key>VERSION</key><real>1</real>
<key>url</key><string>$documents/iPadImages/$i.jpg</string><key>cap</key><string>photo $i</string>
<key>pid</key><string>$i</string><key>iPadPicture</key><true/></dict>"
  done
  write_earlier_run_stores "$documents" "$entries"
}
